// World files as a test author might write them (the seeds of desk_world): any accessibility
// trees, window lists, attribute writes and sessions. Filling a labelled field ("fill") in a
// window of one of the first applications over them must never crash or hang; desk_world_focus
// finds the focused element and desk_world_highlight labelled controls over the same worlds. Each
// run fills once: the input's hash chooses the application (of the first three) and the label.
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
        {11, {{"op", "fill"}, {"pid", t->pid}, {"window", t->window}, {"label", t->label}, {"value", "Ana"}}});
  fuzz::endRun();
  return 0;
}
