// The end of a fuzz run over a world of its own.
#pragma once

#include "platform/accessibility.h"
#include "platform/json.h"
#include "platform/sim/world.h"

namespace fuzz {

// Returns the simulation to the empty world, and has the accessibility area, which keeps a typed
// copy of its part of the world until its next use, type the empty one: what the run built is
// freed within the run. Freed by the next run instead, it would leave every run whose world is
// larger than the last one's with more allocations than frees, which libFuzzer takes for a
// possible leak and answers by running the input again and then checking for leaks.
inline void endRun() {
  sim::reset(Json::object());
  (void)ax::isProcessTrusted();
}

// Takes out of a world kept from run to run what a command leaves in it, the record and the cause,
// so that they are freed within the run that made them.
inline void clearRunTraces() {
  auto guard = sim::lock();
  sim::clearRecord();
  sim::clearCause();
}

// Calls `end` when it goes out of scope, whichever way the run returns.
template <void (*end)()>
class AtRunEnd {
 public:
  AtRunEnd() = default;
  AtRunEnd(const AtRunEnd&) = delete;
  AtRunEnd& operator=(const AtRunEnd&) = delete;
  ~AtRunEnd() { end(); }
};

// Ends the run as endRun does.
using RunEnd = AtRunEnd<endRun>;
// Clears the run's traces as clearRunTraces does.
using RunTracesCleared = AtRunEnd<clearRunTraces>;

}  // namespace fuzz
