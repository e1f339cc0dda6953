// The messages application's commands: "access", "recent", "chat" and "send".
#include "pim/apps.h"
#include "pim/messages.h"

#include <algorithm>
#include <array>

namespace MessagesApp {
namespace {

// "recent" answers this many messages unless told otherwise, and never fewer or more than these.
constexpr std::int64_t defaultLimit = 20;
constexpr std::int64_t smallestLimit = 1;
constexpr std::int64_t largestLimit = 50;

Json access(const Json&) {
  Database database;
  return true;
}

Json recent(const Json& arguments) {
  const std::int64_t limit = std::clamp(pim::optionalField<std::int64_t>(arguments, "limit").value_or(defaultLimit),
                                        smallestLimit, largestLimit);
  auto chat = pim::optionalField<std::string>(arguments, "chat");
  std::optional<std::vector<std::string>> people;
  if (chat) people = pim::field<std::vector<std::string>>(arguments, "people");
  Database database;
  return database.recent(chat, people, limit);
}

Json chat(const Json& arguments) {
  Database database;
  auto record = database.chat(pim::field<std::string>(arguments, "chat"));
  if (!record) throw pim::HelperError(pim::ErrorCode::target);
  return std::move(*record);
}

Json sendCommand(const Json& arguments) {
  auto chatGuid = pim::field<std::string>(arguments, "chat");
  auto text = pim::field<std::string>(arguments, "text");
  auto recipient = pim::field<std::string>(arguments, "recipient");
  send(chatGuid, text, recipient);
  return true;
}

constexpr std::array<pim::Command, 4> table{{
    {"access", access},
    {"recent", recent},
    {"chat", chat},
    {"send", sendCommand},
}};

}  // namespace

const pim::Commands commands{table};

}  // namespace MessagesApp
