// World files' event-store keys as a test author might write them: any authorization, prompts,
// sources, calendars, events, series, exceptions and faults. Every calendar command over them
// answers one key, never crashes or hangs, and a refused create-event saves nothing.
//
// The texts the world names, taken side by side, name the calendars tried (a calendar and the
// account after it); a run tries the one a hash of its bytes picks: "calendars", then "events" and
// "create-event" on that calendar, its draft all-day for every other pair. Every pair is some
// input's pick, so each command meets every calendar and account the texts make, three commands a
// run rather than a dozen.
#include "pim/frame.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Calendar and account ids the world itself names, so the commands get past their lookups.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 6 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

// A text as JSON, as the host app writes it.
std::string asJson(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// An argument object of members whose values are JSON already: the argument text is put together
// rather than built as a value and written.
std::string object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out.append("\"").append(key).append("\":").append(value);
  }
  return out += '}';
}

Json ask(std::string_view command, const std::string& input) {
  const std::vector<std::string_view> line{"calendar", command};
  Json answer = pim::run(line, [&] { return std::optional<std::string>(input); });
  if (!answer.is_object() || answer.size() != 1) std::abort();
  return answer;
}

std::size_t eventCount() {
  auto guard = sim::lock();
  const Json& w = sim::world();
  const Json* ek = sim::member(w, "eventkit");
  const Json* events = ek ? sim::member(*ek, "events") : nullptr;
  return events && events->is_array() ? events->size() : 0;
}

// The draft's parts that are the same for every calendar.
constexpr std::string_view recurrence = R"({"frequency":"daily","interval":1,"count":3})";
constexpr std::string_view timing = R"("timeZone":"Europe/Berlin","start":"2025-03-30","end":"2025-03-31"})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto world = json::parse(bytes);
  if (!world || !world->is_object()) return 0;
  // An unanswered prompt waits for good, as on the system; the fuzzer leaves "access" out.
  std::vector<std::string> texts{"cal", "src"};
  if (auto it = world->find("eventkit"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));
  ask("calendars", "{}");

  // The calendar this run tries: a text and the one after it.
  const std::size_t i = std::hash<std::string_view>{}(bytes) % (texts.size() - 1);
  const std::string target = object({{"calendarId", asJson(texts[i])}, {"accountId", asJson(texts[i + 1])}});
  ask("events",
      object({{"target", target}, {"from", R"("2025-01-01T00:00:00Z")"}, {"to", R"("2025-02-01T00:00:00Z")"}}));
  const std::size_t before = eventCount();
  const std::string draft =
      object({{"title", R"("x")"},
              {"timing", std::string(i % 2 == 0 ? R"({"allDay":true,)" : R"({"allDay":false,)").append(timing)},
              {"recurrence", recurrence}});
  const Json answer = ask("create-event", object({{"target", target}, {"draft", draft}}));
  if (!answer.contains("ok") && eventCount() != before) std::abort();
  sim::reset(Json::object());
  return 0;
}
