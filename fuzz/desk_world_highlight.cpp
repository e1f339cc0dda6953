// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists and sessions. Finding the frame of a labelled control in a window of each
// of the first applications ("highlight") over them must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  const auto targets = fuzz::windowTargets(*world);
  fuzz::useDeskWorld(std::move(*world));
  std::int64_t id = 10;
  for (const auto& [pid, number] : targets) {
    for (const char* label : {"Name", "Save"})
      desk::dispatchRequest(
          {id++, {{"op", "highlight"}, {"pid", pid}, {"label", label}, {"window", std::to_string(number)}}});
  }
  fuzz::endRun();
  return 0;
}
