// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists, focus, attribute writes and sessions. Finding the frontmost application's
// focused element ("focusedApp") and filling a labelled field in a window of each of the first
// applications ("fill") over them must never crash or hang; desk_world_highlight finds labelled
// controls over the same worlds.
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
  desk::dispatchRequest({id++, {{"op", "focusedApp"}}});
  for (const auto& [pid, number] : targets) {
    for (const char* label : {"Name", "Save"})
      desk::dispatchRequest(
          {id++, {{"op", "fill"}, {"pid", pid}, {"window", number}, {"label", label}, {"value", "Ana"}}});
  }
  fuzz::endRun();
  return 0;
}
