#include "platform/haptics.h"
#include "platform/sim/world.h"

namespace haptics {

void perform(int pattern, int performanceTime) {
  sim::count("haptics.perform");
  // The system gives no answer either way: a failed pattern is simply not felt, nor recorded.
  if (sim::fault("haptics.perform", sim::noCode)) return;
  sim::record({{"event", "haptic"}, {"pattern", pattern}, {"performanceTime", performanceTime}});
}

}  // namespace haptics
