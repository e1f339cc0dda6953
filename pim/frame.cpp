#include "pim/frame.h"

#include "pim/apps.h"
#include "platform/activity.h"
#include "platform/io.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace pim {
namespace {

// The line answered when the answer itself cannot be serialised.
constexpr std::string_view unwritableAnswer = R"({"error":"failed"})";

// Command line entries: program name, application, command.
constexpr std::size_t commandLineEntries = 3;

// Every byte below 0x80, tested on all of them at once.
bool isAscii(std::string_view s) {
  unsigned char bits = 0;
  for (char c : s) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

const Json* member(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  if (auto it = arguments.find(key); it != arguments.end()) return &*it;
  // No key is byte for byte the same: as sameText does, two ASCII texts then differ, and only a key
  // with other characters, or any key when this one has them, needs the Unicode rule.
  const bool asciiKey = isAscii(key);
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (asciiKey && isAscii(it.key())) continue;
    if (text::canonicallyEqual(it.key(), key)) return &*it;
  }
  return nullptr;
}

std::optional<std::string> asValue(const Json& v, std::string*) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}
std::optional<std::int64_t> asValue(const Json& v, std::int64_t*) {
  // Booleans are not numbers here.
  if (!v.is_number()) return std::nullopt;
  return json::integral(v);
}
std::optional<bool> asValue(const Json& v, bool*) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}
std::optional<std::vector<std::string>> asValue(const Json& v, std::vector<std::string>*) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}
std::optional<Json> asValue(const Json& v, Json*) {
  if (!v.is_object()) return std::nullopt;
  return v;
}

// {"error": code} and {"ok": value}, built member by member: an initializer list would copy the
// value.
Json errorAnswer(ErrorCode code) {
  Json out = Json::object();
  out["error"] = name(code);
  return out;
}

Json okAnswer(Json value) {
  Json out = Json::object();
  out["ok"] = std::move(value);
  return out;
}

}  // namespace

// Byte equality settles ASCII texts; only texts with other characters need the Unicode rule.
bool sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  return text::canonicallyEqual(a, b);
}

bool hasField(const Json& arguments, std::string_view key) { return member(arguments, key) != nullptr; }

std::span<const App> apps() {
  static const std::array<App, 5> table{{
      {"calendar", CalendarApp::commands},
      {"reminders", RemindersApp::commands},
      {"messages", MessagesApp::commands},
      {"contacts", ContactsApp::commands},
      {"location", LocationApp::commands},
  }};
  return table;
}

std::optional<Handler> lookup(std::string_view application, std::string_view command) {
  // The table's names are ASCII: a name given in ASCII is the same text as one of them only byte
  // for byte, as sameText would find.
  const bool asciiApplication = isAscii(application);
  const bool asciiCommand = isAscii(command);
  for (const App& app : apps()) {
    if (asciiApplication ? app.name != application : !sameText(app.name, application)) continue;
    for (const Command& c : app.commands) {
      if (asciiCommand ? c.name == command : sameText(c.name, command)) return c.run;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

template <typename T>
std::optional<T> optionalField(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (value == nullptr) return std::nullopt;
  return asValue(*value, static_cast<T*>(nullptr));
}

template std::optional<std::string> optionalField(const Json&, std::string_view);
template std::optional<std::int64_t> optionalField(const Json&, std::string_view);
template std::optional<bool> optionalField(const Json&, std::string_view);
template std::optional<std::vector<std::string>> optionalField(const Json&, std::string_view);
template std::optional<Json> optionalField(const Json&, std::string_view);

std::string clipped(std::string_view s, std::size_t maxText) {
  // Whole texts within the limit come back without walking their characters.
  if (s.size() <= maxText) return std::string(s);
  std::size_t units = 0;
  std::size_t bytes = 0;
  text::forEachGrapheme(s, [&](std::string_view character) {
    const std::size_t n = text::utf16Length(character);
    if (units + n > maxText) return false;
    units += n;
    bytes += character.size();
    return true;
  });
  return std::string(s.substr(0, bytes));
}

Json run(std::span<const std::string_view> arguments, const std::function<std::optional<std::string>()>& readInput) {
  if (arguments.size() + 1 != commandLineEntries) return errorAnswer(ErrorCode::unsupported);
  auto handler = lookup(arguments[0], arguments[1]);
  if (!handler) return errorAnswer(ErrorCode::unsupported);
  activity::beginCommand(std::string(arguments[0]).append(" ").append(arguments[1]));

  auto input = readInput();
  if (!input) return errorAnswer(ErrorCode::failed);
  Json object = Json::object();
  if (!input->empty()) {
    auto parsed = json::parse(*input);
    if (!parsed || !parsed->is_object()) return errorAnswer(ErrorCode::failed);
    object = std::move(*parsed);
  }
  try {
    return okAnswer((*handler)(object));
  } catch (const HelperError& e) {
    return errorAnswer(e.code());
  } catch (...) {
    // A platform error of any other kind.
    return errorAnswer(ErrorCode::failed);
  }
}

std::string answerLine(const Json& answer) {
  if (auto line = json::serialize(answer)) return std::move(*line);
  return std::string(unwritableAnswer);
}

void answer(const Json& object) {
  io::writeLine(answerLine(object));
  process::exitProcess(0);
}

}  // namespace pim
