// The simulated event store's world keys ("eventkit"; see docs/world-eventkit.md), shared by its
// calendar and reminder parts.
#pragma once

#include "platform/eventkit.h"
#include "platform/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace sim::eventkit {

// The world's "eventkit" object, or an empty one. Call with sim::lock() held.
const Json& section();
// The same, made an object in the world if it was not one, for a kept change.
Json& mutableSection();

// True when the world lists the call (for example "calendarWithIdentifier") under "eventkit.fail":
// it then gives its failure answer (none, an empty list, an error).
bool failing(std::string_view call);

// The calendar entry with that identifier, or none.
const Json* calendarEntry(std::string_view identifier);

// The calendar as the store reads it.
::eventkit::Calendar calendar(const Json& entry);

// A store error given as {"domain": text, "code": integer}; other values give none.
std::optional<::eventkit::Error> error(const Json* value);

// A text member, or none.
std::optional<std::string> text(const Json& object, std::string_view key);
// The same text where the world holds it, or nothing: to compare it without copying it.
const std::string* textRef(const Json& object, std::string_view key);
// True when the object has the text member and it is `value`.
bool textIs(const Json& object, std::string_view key, std::string_view value);

}  // namespace sim::eventkit
