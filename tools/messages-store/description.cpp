#include "tools/messages-store/description.h"

#include "platform/dates.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace pimtest {
namespace {

using nlohmann::json;

// 2001-01-01T00:00:00Z in seconds since 1970: where the store's dates count from.
constexpr double storeEpoch = 978'307'200;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw DescriptionError(where + ": " + what);
}

void onlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) fail(where, "must be an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) fail(where + "." + it.key(), "is not a key of this object");
  }
}

std::optional<std::string> text(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(where + "." + key, "must be a text");
  return it->get<std::string>();
}

std::optional<std::int64_t> integer(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) fail(where + "." + key, "must be a whole number");
  return it->get<std::int64_t>();
}

const json& list(const json& object, const char* key, const std::string& where) {
  static const json none = json::array();
  auto it = object.find(key);
  if (it == object.end()) return none;
  if (!it->is_array()) fail(where + "." + key, "must be an array");
  return *it;
}

std::string defaultService(const std::string& chatGuid) { return chatGuid.rfind("SMS;", 0) == 0 ? "SMS" : "iMessage"; }

// The store's value for a date: an internet date-time in nanoseconds since 2001, or a whole
// number as it is (seconds of old systems, 0, anything a test wants).
std::optional<std::int64_t> date(const json& message, const std::string& where) {
  auto it = message.find("date");
  if (it == message.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_string()) fail(where + ".date", "must be an internet date-time or a whole number");
  const std::string& t = it->get_ref<const std::string&>();
  auto seconds = dates::parseIso8601(t);
  if (!seconds) seconds = dates::parseIso8601(t, true);
  if (!seconds) fail(where + ".date", "is not an internet date-time: " + t);
  const double since = *seconds - storeEpoch;
  const double whole = std::floor(since);
  if (std::fabs(whole) > 9.2e9) fail(where + ".date", "is too far from 2001 for nanoseconds");
  return static_cast<std::int64_t>(whole) * nanosecondsPerSecond +
         static_cast<std::int64_t>(std::llround((since - whole) * 1e9));
}

class Builder {
 public:
  explicit Builder(const json& d) {
    onlyKeys(d, "description", {"handles", "chats", "messages"});
    const json& handles = list(d, "handles", "description");
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const std::string where = "handles[" + std::to_string(i) + "]";
      onlyKeys(handles[i], where, {"id", "service"});
      auto id = text(handles[i], "id", where);
      if (!id) fail(where + ".id", "is required");
      addHandle(*id, text(handles[i], "service", where).value_or("iMessage"), where);
    }
    const json& chats = list(d, "chats", "description");
    for (std::size_t i = 0; i < chats.size(); ++i) {
      const std::string where = "chats[" + std::to_string(i) + "]";
      onlyKeys(chats[i], where, {"guid", "name", "identifier", "members"});
      DescribedChat c;
      auto guid = text(chats[i], "guid", where);
      if (!guid) fail(where + ".guid", "is required");
      for (const auto& other : out.chats)
        if (other.guid == *guid) fail(where + ".guid", "describes " + *guid + " twice");
      c.guid = *guid;
      c.name = text(chats[i], "name", where).value_or("");
      c.identifier = text(chats[i], "identifier", where);
      const json& members = list(chats[i], "members", where);
      for (std::size_t m = 0; m < members.size(); ++m) {
        const std::string at = where + ".members[" + std::to_string(m) + "]";
        const std::size_t h = handleOf(members[m], defaultService(c.guid), at);
        for (std::size_t earlier : c.members)
          if (earlier == h) fail(at, "lists the member " + out.handles[h].id + " twice");
        c.members.push_back(h);
      }
      out.chats.push_back(std::move(c));
    }
    const json& messages = list(d, "messages", "description");
    for (std::size_t i = 0; i < messages.size(); ++i)
      out.messages.push_back(message(messages[i], "messages[" + std::to_string(i) + "]"));
  }

  Description out;

 private:
  std::size_t addHandle(const std::string& id, const std::string& service, const std::string& where) {
    for (const auto& h : out.handles)
      if (h.id == id && h.service == service) {
        std::string what = "describes the handle ";
        what.append(id).append(" (").append(service).append(") twice");
        fail(where, what);
      }
    out.handles.push_back({id, service});
    return out.handles.size() - 1;
  }

  // A member or sender: an address (the handle of that address, the one of the service when there
  // are several; made when there is none) or {"id", "service"}.
  std::size_t handleOf(const json& ref, const std::string& service, const std::string& where) {
    std::string id, wanted = service;
    bool exact = false;
    if (ref.is_string()) {
      id = ref.get<std::string>();
    } else {
      onlyKeys(ref, where, {"id", "service"});
      auto i = text(ref, "id", where);
      if (!i) fail(where + ".id", "is required");
      id = *i;
      if (auto s = text(ref, "service", where)) wanted = *s, exact = true;
    }
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < out.handles.size(); ++i) {
      if (out.handles[i].id != id) continue;
      if (out.handles[i].service == wanted) return i;
      if (!first) first = i;
    }
    if (first && !exact) return *first;
    return addHandle(id, wanted, where);
  }

  DescribedMessage message(const json& m, const std::string& where) {
    onlyKeys(m, where,
             {"guid", "chat", "chats", "from", "date", "text", "body", "service", "associatedType", "itemType"});
    DescribedMessage out_;
    auto guid = text(m, "guid", where);
    if (!guid) fail(where + ".guid", "is required");
    if (!guids_.insert(*guid).second) fail(where + ".guid", "is used twice: " + *guid);
    std::vector<std::string> chatGuids;
    if (auto one = text(m, "chat", where)) chatGuids.push_back(*one);
    const json& many = list(m, "chats", where);
    for (std::size_t i = 0; i < many.size(); ++i) {
      if (!many[i].is_string()) fail(where + ".chats[" + std::to_string(i) + "]", "must be a chat's guid");
      chatGuids.push_back(many[i].get<std::string>());
    }
    for (const auto& g : chatGuids) {
      std::optional<std::size_t> found;
      for (std::size_t c = 0; c < out.chats.size(); ++c)
        if (out.chats[c].guid == g) found = c;
      if (!found) fail(where, "names the chat " + g + ", which is not described");
      for (std::size_t earlier : out_.chats)
        if (earlier == *found) fail(where, "names the chat " + g + " twice");
      out_.chats.push_back(*found);
    }
    Message& msg = out_.message;
    msg.guid = *guid;
    msg.service =
        text(m, "service", where).value_or(chatGuids.empty() ? "iMessage" : defaultService(chatGuids.front()));
    msg.text = text(m, "text", where);
    if (auto body = text(m, "body", where)) msg.body = archivedBody(*body);
    msg.date = date(m, where);
    msg.itemType = static_cast<int>(integer(m, "itemType", where).value_or(0));
    msg.associatedType = static_cast<int>(integer(m, "associatedType", where).value_or(0));
    if (auto from = m.find("from"); from != m.end() && !from->is_null()) {
      if (from->is_string() && from->get<std::string>() == "me")
        msg.fromMe = true;
      else
        msg.handle = static_cast<std::int64_t>(handleOf(*from, msg.service, where + ".from")) + 1;
    }
    return out_;
  }

  std::set<std::string> guids_;
};

}  // namespace

Description parseDescription(const json& description) { return Builder(description).out; }

void writeStore(const Description& d, const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  Store s(path);
  fillStore(d, s);
}

void fillStore(const Description& d, Store& s) {
  s.begin();
  std::vector<std::int64_t> handles, chats;
  for (const auto& h : d.handles) handles.push_back(s.handle(h.id, h.service));
  for (const auto& c : d.chats) {
    std::vector<std::int64_t> members;
    for (std::size_t m : c.members) members.push_back(handles[m]);
    chats.push_back(s.chat(c.guid, members, c.name, c.identifier));
  }
  for (const auto& m : d.messages) {
    Message row = m.message;
    row.handle = row.handle == 0 ? 0 : handles[static_cast<std::size_t>(row.handle - 1)];
    std::vector<std::int64_t> joined;
    for (std::size_t c : m.chats) joined.push_back(chats[c]);
    s.message(row, joined);
  }
  s.commit();
}

void addSentMessage(json& description, const std::string& chat, const std::string& handle, const std::string& text,
                    double date) {
  if (!description.is_object()) description = json::object();
  json& chats = description["chats"];
  if (!chats.is_array()) chats = json::array();
  bool described = false;
  for (const auto& c : chats) described = described || (c.is_object() && c.value("guid", json()) == chat);
  if (!described) chats.push_back({{"guid", chat}, {"members", {handle}}});
  json& messages = description["messages"];
  if (!messages.is_array()) messages = json::array();
  std::set<std::string> used;
  for (const auto& m : messages)
    if (m.is_object() && m.contains("guid") && m["guid"].is_string()) used.insert(m["guid"].get<std::string>());
  std::size_t n = messages.size() + 1;
  while (used.count("sent-" + std::to_string(n))) ++n;
  messages.push_back({{"guid", "sent-" + std::to_string(n)},
                      {"chat", chat},
                      {"from", "me"},
                      {"date", dates::iso8601(date)},
                      {"text", text}});
}

}  // namespace pimtest
