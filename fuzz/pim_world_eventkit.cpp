// World files' event-store keys as a test author might write them: any authorization, prompts,
// sources, calendars, events, series, exceptions and faults. Every calendar command over them
// answers one key, never crashes or hangs, and a refused create-event saves nothing.
#include "pim/frame.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Calendar and account ids the world itself names, so the commands get past their lookups.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 6 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

Json ask(std::string_view command, const Json& arguments) {
  const std::vector<std::string_view> line{"calendar", command};
  const std::string input = arguments.dump();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  // An unanswered prompt waits for good, as on the system; the fuzzer leaves "access" out.
  std::vector<std::string> texts{"cal", "src"};
  if (auto it = world->find("eventkit"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));
  ask("calendars", Json::object());
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    const Json target = {{"calendarId", texts[i]}, {"accountId", texts[i + 1]}};
    ask("events", {{"target", target}, {"from", "2025-01-01T00:00:00Z"}, {"to", "2025-02-01T00:00:00Z"}});
    const std::size_t before = eventCount();
    const Json answer = ask(
        "create-event",
        {{"target", target},
         {"draft",
          {{"title", "x"},
           {"timing",
            {{"allDay", i % 2 == 0}, {"timeZone", "Europe/Berlin"}, {"start", "2025-03-30"}, {"end", "2025-03-31"}}},
           {"recurrence", {{"frequency", "daily"}, {"interval", 1}, {"count", 3}}}}}});
    if (!answer.contains("ok") && eventCount() != before) std::abort();
  }
  sim::reset(Json::object());
  return 0;
}
