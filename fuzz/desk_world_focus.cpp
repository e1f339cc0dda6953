// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists, focus and sessions. Finding the frontmost application's focused element
// ("focusedApp") over them must never crash or hang; desk_world_fields fills labelled fields over
// the same worlds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "desk/request_loop.h"
#include "desk/state.h"
#include "fuzz/desk_worlds.h"
#include "fuzz/end_run.h"
#include "platform/json.h"
#include "platform/sim/world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startDeskWorlds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = fuzz::deskWorld(data, size);
  if (!world) return 0;
  fuzz::useDeskWorld(std::move(*world));
  desk::dispatchRequest({10, {{"op", "focusedApp"}}});
  fuzz::endRun();
  return 0;
}
