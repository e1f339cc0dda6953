// World files as a test author might write them: any accessibility trees, element lookups and
// window lists, focus, attribute writes, sessions, running and installed applications and what
// opening them does. Reading them and answering what lies under a point ("hit") must never crash
// or hang. Each run asks what lies under one point, which the input's hash chooses among four (the
// origin, two inside the usual screen, one off it at fractions). The same worlds are fuzzed, by
// operation, in desk_world_core ("application", "front", "restore", "haptic"),
// desk_world_windows, desk_world_highlight, desk_world_focus ("focusedApp"), desk_world_fields
// ("fill"), desk_world_switch ("switchApp") and desk_world_maps ("openMaps").
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  constexpr std::array<std::pair<double, double>, 4> points = {
      {{0.0, 0.0}, {100.0, 100.0}, {500.0, 300.0}, {-20.5, 7.25}}};
  const auto& [x, y] = points[fuzz::inputChoice(data, size) % points.size()];
  desk::hit(1, x, y);
  fuzz::endRun();
  return 0;
}
