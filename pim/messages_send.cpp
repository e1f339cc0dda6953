// Sending one message into an approved one-to-one conversation, through Messages itself.
#include "pim/messages.h"

#include "platform/scripting.h"
#include "platform/text.h"

namespace MessagesApp {
namespace {

// Messages' error number when the user has not allowed pim-helper to control it.
constexpr std::int64_t automationRefused = -1743;

constexpr std::string_view handlerName = "send_text";

// True when the chat's people are exactly the one recipient.
bool onlyRecipient(const std::optional<Json>& record, const std::string& recipient) {
  if (!record) return false;
  const Json* people = record->contains("people") ? &(*record)["people"] : nullptr;
  if (!people || !people->is_array() || people->size() != 1 || !(*people)[0].is_string()) return false;
  return text::canonicallyEqual((*people)[0].get_ref<const std::string&>(), recipient);
}

}  // namespace

const std::string_view sendScript =
    "on send_text(chatId, messageText, approvedHandle)\n"
    "  tell application \"Messages\"\n"
    "    set members to participants of chat id chatId\n"
    "    if (count of members) is not 1 then error number -1728\n"
    "    set targetId to id of item 1 of members\n"
    "    considering case\n"
    "      if handle of participant id targetId is not approvedHandle then error number -1728\n"
    "    end considering\n"
    "    send messageText to participant id targetId\n"
    "  end tell\n"
    "end send_text";

void send(const std::string& chat, const std::string& text, const std::string& recipient) {
  if (recipient.empty() || text.empty()) throw pim::HelperError(pim::ErrorCode::target);
  // Sent whole or not at all: a longer text is refused, never clipped.
  if (text::utf16Length(text) > maxText) throw pim::HelperError(pim::ErrorCode::target);
  std::optional<Json> record;
  {
    // The store is released before Messages is asked to do anything.
    Database database;
    record = database.chat(chat);
  }
  if (!onlyRecipient(record, recipient)) throw pim::HelperError(pim::ErrorCode::target);
  runSendHandler(chat, text, recipient);
}

void runSendHandler(const std::string& chat, const std::string& text, const std::string& recipient) {
  auto script = scripting::scriptWithSource(sendScript);
  if (!script) throw pim::HelperError(pim::ErrorCode::failed);
  auto parameters = scripting::listDescriptor();
  scripting::insertDescriptor(parameters, scripting::descriptorWithString(chat), 1);
  scripting::insertDescriptor(parameters, scripting::descriptorWithString(text), 2);
  scripting::insertDescriptor(parameters, scripting::descriptorWithString(recipient), 3);
  auto event = scripting::appleEvent(scripting::kASAppleScriptSuite, scripting::kASSubroutineEvent,
                                     scripting::currentProcessDescriptor(), scripting::kAutoGenerateReturnID,
                                     scripting::kAnyTransactionID);
  scripting::setParamDescriptor(event, scripting::descriptorWithString(handlerName), scripting::keyASSubroutineName);
  scripting::setParamDescriptor(event, parameters, scripting::keyDirectObject);

  auto error = scripting::executeAppleEvent(script, event);
  if (!error) return;
  std::optional<std::int64_t> number;
  if (error->is_object()) {
    if (auto it = error->find(scripting::errorNumberKey); it != error->end() && it->is_number())
      number = json::integral(*it);
  }
  if (number == automationRefused) throw pim::HelperError(pim::ErrorCode::denied);
  throw pim::HelperError(pim::ErrorCode::failed);
}

}  // namespace MessagesApp
