// World files' event-store keys as a test author might write them: any authorization, prompts,
// sources, calendars, events, series, exceptions and faults. "calendars" and "events" over them
// answer one key each and never crash or hang; "create-event" over the same worlds is
// pim_world_eventkit_create's.
//
// A run asks "calendars", then "events" on the calendar a hash of its bytes picks
// (fuzz/eventkit_world.h): two commands a run rather than a dozen.
#include "fuzz/eventkit_world.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz::eventkit;
  const auto target = loadWorld(data, size);
  if (!target) return 0;
  ask("calendars", "{}");
  ask("events",
      object({{"target", target->object}, {"from", R"("2025-01-01T00:00:00Z")"}, {"to", R"("2025-02-01T00:00:00Z")"}}));
  sim::reset(Json::object());
  return 0;
}
