// World files as a test author might write them (the seeds of desk_world): window lists, the
// running applications and their accessibility trees, and sessions. Listing the windows in a
// rectangle ("windows"), with each application's protection checked over its tree, must never
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "desk/inspection.h"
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
  desk::windows(2, {-10000, -10000, 20000, 20000});
  desk::windows(3, {100, 100, -50, 0});
  fuzz::endRun();
  return 0;
}
