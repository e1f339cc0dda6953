// World files as a test author might write them (the seeds of desk_world): the running and
// installed applications, what opening them does, and sessions. Opening Maps ("openMaps") over
// them, bare and with a route, must never crash or hang; each run opens both ways, each open
// running to its end on the clock. desk_world_switch switches to applications over the same
// worlds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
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
  for (std::string_view line :
       {R"({"id":40,"op":"openMaps"})", R"({"id":41,"op":"openMaps","route":{"origin":"A+B","destination":"C&D"}})"}) {
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
  }
  fuzz::endRun();
  return 0;
}
