// World files' event-store keys as pim_world_eventkit takes them (and its seeds): "create-event"
// over them answers one key, never crashes or hangs, and when refused saves nothing.
//
// A run asks "create-event" once, on the calendar a hash of its bytes picks
// (fuzz/eventkit_world.h), with a daily draft of three occurrences, all-day for every other pair of
// texts.
#include "fuzz/eventkit_world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The draft's parts that are the same for every calendar.
constexpr std::string_view recurrence = R"({"frequency":"daily","interval":1,"count":3})";
constexpr std::string_view timing = R"("timeZone":"Europe/Berlin","start":"2025-03-30","end":"2025-03-31"})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz::eventkit;
  const auto target = loadWorld(data, size);
  if (!target) return 0;
  const std::size_t before = eventCount();
  const std::string allDay = target->pair % 2 == 0 ? R"({"allDay":true,)" : R"({"allDay":false,)";
  const std::string draft =
      object({{"title", R"("x")"}, {"timing", std::string(allDay).append(timing)}, {"recurrence", recurrence}});
  const Json answer = ask("create-event", object({{"target", target->object}, {"draft", draft}}));
  if (!answer.contains("ok") && eventCount() != before) std::abort();
  sim::reset(Json::object());
  return 0;
}
