// World files as a test author might write them (the seeds of desk_world): the session, the
// running applications and the frontmost one. The core requests ("application", "front",
// "restore", "haptic") over them must never crash or hang; each run makes all four.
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
  for (std::string_view line : {R"({"id":4,"op":"application","pid":412})", R"({"id":5,"op":"front"})",
                                R"({"id":6,"op":"restore"})", R"({"id":7,"op":"haptic"})"}) {
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
  }
  fuzz::endRun();
  return 0;
}
