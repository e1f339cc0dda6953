// World files as a test author might write them: any accessibility trees, element lookups and
// window lists, focus, attribute writes, sessions, running and installed applications and what
// opening them does. Reading them and answering what lies under a point ("hit") and the core
// requests ("application", "front", "restore", "haptic") must never crash or hang. The same worlds
// are fuzzed, by operation, in desk_world_windows, desk_world_highlight, desk_world_fields
// ("focusedApp", "fill") and desk_world_switch ("switchApp", "openMaps").
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "desk/inspection.h"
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
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 100.0}, {500.0, 300.0}, {-20.5, 7.25}}) desk::hit(1, x, y);
  // The core keys too: the session, the running applications and the frontmost one.
  for (std::string_view line : {R"({"id":4,"op":"application","pid":412})", R"({"id":5,"op":"front"})",
                                R"({"id":6,"op":"restore"})", R"({"id":7,"op":"haptic"})"}) {
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
  }
  fuzz::endRun();
  return 0;
}
