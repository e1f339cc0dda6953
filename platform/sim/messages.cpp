// The simulated Messages app, as its scripting dictionary shows it: chats with their live
// participants, the user's permission to automate it, and every message it was asked to send
// (recorded in the world, and kept in the store the world describes, if it describes one). World
// keys: docs/world-pim.md.
#include "platform/sim/scripting_handlers.h"
#include "platform/sim/world.h"
#include "platform/text.h"
#include "tools/messages-store/description.h"

#include <filesystem>
#include <fstream>
#include <string>

// A store the world describes in JSON (its "messagesStore" key) instead of naming a home: the
// simulated Messages keeps it, building the real store from the description for each process and
// adding what it sends to the description, as Messages adds sent messages to its store.
namespace {

namespace fs = std::filesystem;

// The description file; a relative path counts from the world file's folder.
std::optional<fs::path> describedStore() {
  const Json* d = sim::member(sim::world(), "messagesStore");
  if (!d || !d->is_string() || d->get_ref<const std::string&>().empty()) return std::nullopt;
  fs::path p = d->get<std::string>();
  if (p.is_relative())
    if (auto w = sim::worldFile()) p = fs::path(*w).parent_path() / p;
  return p;
}

std::optional<Json> readDescription(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Json d = Json::parse(in, nullptr, false);
  if (d.is_discarded()) return std::nullopt;
  return d;
}

// A description that cannot be used leaves the world without a store; the record says why, so a
// typo in a test's description is not mistaken for a refusal.
void noteFault(const fs::path& file, const std::string& what) {
  sim::record(Json{{"event", "messages.storeDescription"}, {"file", file.string()}, {"error", what}});
}

std::optional<std::string> buildDescribedStore() {
  auto guard = sim::lock();
  auto file = describedStore();
  if (!file) return std::nullopt;
  sim::count("messages.buildStore");
  auto description = readDescription(*file);
  if (!description) {
    noteFault(*file, "cannot be read as JSON");
    return std::nullopt;
  }
  try {
    const auto parsed = pimtest::parseDescription(*description);
    const fs::path home = file->string() + ".home";
    const fs::path folder = home / "Library" / "Messages";
    fs::create_directories(folder);
    pimtest::writeStore(parsed, (folder / "chat.db").string());
    return home.string();
  } catch (const std::exception& e) {
    noteFault(*file, e.what());
    return std::nullopt;
  }
}

// Adds a sent message to the description the world names, when it names one and no home.
void keepSent(const std::string& chat, const std::string& handle, const std::string& text) {
  if (const Json* h = sim::member(sim::world(), "home"); h && h->is_string()) return;
  auto file = describedStore();
  if (!file) return;
  auto description = readDescription(*file);
  if (!description) return;
  pimtest::addSentMessage(*description, chat, handle, text, sim::clockNow());
  const fs::path tmp = file->string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << description->dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(tmp, *file, ec);
}

// Linked wherever the simulated Messages is, so only there does a described store exist.
[[maybe_unused]] const bool registered = (sim::setDescribedStoreHome(buildDescribedStore), true);

}  // namespace

namespace sim::scripting {
namespace {

// Error numbers Messages' scripting reports.
constexpr long errAENoSuchObject = -1728;       // a chat or participant that is not there
constexpr long errAEEventNotPermitted = -1743;  // the user has not allowed the automation

// The handler source the simulated Messages runs: the script pim-helper sends with.
constexpr std::string_view sendTextSource =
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

const Json& messagesWorld() {
  static const Json none = Json::object();
  const Json* m = sim::member(sim::world(), "messages");
  return m && m->is_object() ? *m : none;
}

std::optional<std::string> textMember(const Json& object, std::string_view key) {
  const Json* v = sim::member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The first scripting command to Messages asks for the automation permission; "ask" shows the
// system's prompt once, and the answer is kept.
bool automationAllowed(const Json& messages) {
  auto state = textMember(messages, "automation");
  if (state == "allowed") return true;
  if (state != "ask") return false;
  sim::count("messages.automationPrompt");
  const bool allow = textMember(messages, "promptAnswer") == "allow";
  sim::world()["messages"]["automation"] = allow ? "allowed" : "denied";
  sim::keep({"/messages/automation"});
  return allow;
}

const Json* liveChat(const Json& messages, std::string_view id) {
  const Json* chats = sim::member(messages, "chats");
  if (!chats || !chats->is_array()) return nullptr;
  for (const Json& c : *chats) {
    if (textMember(c, "id") == id) return &c;
  }
  return nullptr;
}

std::optional<Json> sendText(const std::vector<std::string>& p) {
  const std::string& chatId = p[0];
  const std::string& messageText = p[1];
  const std::string& approvedHandle = p[2];
  sim::count("messages.sendText");
  const Json& messages = messagesWorld();
  if (!automationAllowed(messages)) return errorDictionary(errAEEventNotPermitted);

  const Json* chat = liveChat(messages, chatId);
  const Json* members = chat ? sim::member(*chat, "participants") : nullptr;
  if (!members || !members->is_array()) return errorDictionary(errAENoSuchObject);
  if (members->size() != 1) return errorDictionary(errAENoSuchObject);
  auto targetId = textMember((*members)[0], "id");
  auto handle = textMember((*members)[0], "handle");
  if (!targetId || !handle) return errorDictionary(errAENoSuchObject);
  if (!text::canonicallyEqual(*handle, approvedHandle)) return errorDictionary(errAENoSuchObject);

  if (const Json* e = sim::member(messages, "sendError"); e && e->is_number_integer())
    return errorDictionary(e->get<long>());
  sim::record(Json{{"event", "messages.send"},
                   {"chat", chatId},
                   {"participant", *targetId},
                   {"handle", *handle},
                   {"text", messageText}});
  keepSent(chatId, *handle, messageText);
  return std::nullopt;
}

}  // namespace

const Handler messagesSendText{sendTextSource, "send_text", 3, sendText};

}  // namespace sim::scripting
