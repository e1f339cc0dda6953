// The simulated AppleScript: the handlers it can run, each standing for one script source the
// simulated applications understand.
#pragma once

#include "platform/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::scripting {

struct Handler {
  std::string_view source;  // the whole script, exactly
  std::string_view name;    // the handler the event calls
  std::size_t parameters;   // how many texts its direct-object list holds
  // Runs it; nothing on success, else the error dictionary. Called with sim::lock() held.
  std::optional<Json> (*run)(const std::vector<std::string>& parameters);
};

// Messages' handler that sends a text to the one participant of a chat.
extern const Handler messagesSendText;

// An error dictionary with the number, as the system reports a script error.
Json errorDictionary(long number);

}  // namespace sim::scripting
