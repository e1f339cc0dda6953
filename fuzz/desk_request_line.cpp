// Request lines as the host app might write them: any bytes, any length, split into lines.
#include "desk/request_loop.h"
#include "fuzz/end_run.h"
#include "platform/sim/world.h"

#include <unistd.h>
#include <cstdio>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Replies go nowhere; an empty world makes every operation fail closed without side effects.
  std::freopen("/dev/null", "w", stdout);
  sim::reset(Json::object());
  return 0;
}

namespace {

// Ends a run with the empty world again. A run that left it empty and did not move the clock left
// only its counts and its cause, which are cleared; any other gets the empty world put in place
// anew, which costs a twentieth of a run.
void emptyWorldAgain() {
  bool untouched = false;
  {
    auto guard = sim::lock();
    untouched = sim::world().empty() && sim::clockNow() == sim::clockStart();
    if (untouched) fuzz::clearRunTraces();
  }
  if (!untouched) fuzz::endRun();
  // Either way the run ends with no counts, so that the next one starts from the same heap.
  sim::resetCounts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The empty world again at the end of each run: what `haptic`, `front` and `restore` leave in it
  // (the record, the remembered application) would otherwise pile up over millions of runs.
  const fuzz::AtRunEnd<emptyWorldAgain> end;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  while (!all.empty()) {
    auto nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    if (auto request = desk::readRequest(line)) desk::dispatchRequest(*request);
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  return 0;
}
