// A Messages store described in JSON: handles, chats with their members, and messages with their
// dates, bodies (as text or archived), reactions and group events. The one writer (store.h) makes
// the real store from it, for the demo, the tests and the simulated Messages. The format:
// docs/world-pim.md#a-store-described-in-json.
#pragma once

#include "tools/messages-store/store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pimtest {

// What is wrong with a description, and where ("messages[3].date: ...").
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DescribedHandle {
  std::string id;
  std::string service;
};

struct DescribedChat {
  std::string guid;
  std::vector<std::size_t> members;  // indexes into handles
  std::string name;                  // empty: no display name
  std::optional<std::string> identifier;
};

struct DescribedMessage {
  Message message;                 // handle: an index into handles plus 1, 0 for none
  std::vector<std::size_t> chats;  // indexes into chats
};

struct Description {
  std::vector<DescribedHandle> handles;
  std::vector<DescribedChat> chats;
  std::vector<DescribedMessage> messages;
};

// Reads a description; throws DescriptionError for anything it cannot take (an unknown key, a
// value of the wrong kind, a chat named by a message but not described, a date that is not one).
Description parseDescription(const nlohmann::json& description);

// Writes the described store at `path` (its folder must exist), replacing any store there.
void writeStore(const Description& description, const std::string& path);

// Adds the described rows to `store`, a store with the real schema and no rows yet, in one
// transaction, as writeStore writes them: for a test that keeps its writer open, as Messages keeps
// its store open.
void fillStore(const Description& description, Store& store);

// Adds a message the user sent into `chat` at `date` (seconds since 1970) to the description, as
// Messages keeps what it sends: with a guid of its own, the chat described when it was not.
void addSentMessage(nlohmann::json& description, const std::string& chat, const std::string& handle,
                    const std::string& text, double date);

}  // namespace pimtest
