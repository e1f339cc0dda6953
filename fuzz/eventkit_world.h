// What the event-store world targets share: the world an input describes, put in place, and the
// calendar a run tries. The texts the world names, taken side by side, name the calendars (a
// calendar and the account after it); a run tries the one a hash of its bytes picks. Every pair is
// some input's pick, so each command meets every calendar and account the texts make.
#pragma once

#include "pim/frame.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz::eventkit {

// Calendar and account ids the world itself names, so the commands get past their lookups.
inline void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 6 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

// A text as JSON, as the host app writes it.
inline std::string asJson(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An argument object of members whose values are JSON already: the argument text is put together
// rather than built as a value and written.
inline std::string object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out.append("\"").append(key).append("\":").append(value);
  }
  return out += '}';
}

// "calendar <command>" with the argument text: one answer of one key.
inline Json ask(std::string_view command, const std::string& input) {
  const std::vector<std::string_view> line{"calendar", command};
  Json answer = pim::run(line, [&] { return std::optional<std::string>(input); });
  if (!answer.is_object() || answer.size() != 1) std::abort();
  return answer;
}

inline std::size_t eventCount() {
  auto guard = sim::lock();
  const Json& w = sim::world();
  const Json* ek = sim::member(w, "eventkit");
  const Json* events = ek ? sim::member(*ek, "events") : nullptr;
  return events && events->is_array() ? events->size() : 0;
}

// The calendar a run tries: its "target" object, and which pair of texts it is.
struct Target {
  std::string object;
  std::size_t pair = 0;
};

// Puts the world the bytes describe in place and picks the calendar to try; nothing when the bytes
// are no world.
inline std::optional<Target> loadWorld(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto world = json::parse(bytes);
  if (!world || !world->is_object()) return std::nullopt;
  // An unanswered prompt waits for good, as on the system; the fuzzer leaves "access" out.
  std::vector<std::string> texts{"cal", "src"};
  if (auto it = world->find("eventkit"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));
  const std::size_t i = std::hash<std::string_view>{}(bytes) % (texts.size() - 1);
  return Target{object({{"calendarId", asJson(texts[i])}, {"accountId", asJson(texts[i + 1])}}), i};
}

}  // namespace fuzz::eventkit
