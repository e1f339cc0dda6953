// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists and sessions. Finding the frame of a labelled control ("highlight") in a
// window of one of the first applications over them must never crash or hang. Each run asks once:
// the input's hash chooses the application (of the first three) and the label, so that a run
// walks one tree rather than every pairing's.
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
  if (const auto t = fuzz::labelledWindow(targets, data, size))
    desk::dispatchRequest(
        {10, {{"op", "highlight"}, {"pid", t->pid}, {"label", t->label}, {"window", std::to_string(t->window)}}});
  fuzz::endRun();
  return 0;
}
