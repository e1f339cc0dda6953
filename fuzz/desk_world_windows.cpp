// World files as a test author might write them (the seeds of desk_world): window lists, the
// running applications and their accessibility trees, and sessions. Listing the windows in a
// rectangle ("windows"), with each application's protection checked over its tree, must never
// crash or hang. Each run lists once, in a rectangle the input's hash chooses: one covering the
// whole desktop, or one of negative width.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "desk/inspection.h"
#include "desk/state.h"
#include "fuzz/desk_worlds.h"
#include "fuzz/end_run.h"
#include "platform/geometry.h"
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
  constexpr std::array<geometry::Rect, 2> rects = {{{-10000, -10000, 20000, 20000}, {100, 100, -50, 0}}};
  const std::size_t choice = fuzz::inputChoice(data, size) % rects.size();
  desk::windows(static_cast<std::int64_t>(choice) + 2, rects[choice]);
  fuzz::endRun();
  return 0;
}
