#include "platform/haptics.h"
#include "platform/sim/world.h"

namespace haptics {

void perform(int pattern, int performanceTime) {
  sim::count("haptics.perform");
  sim::record({{"event", "haptic"}, {"pattern", pattern}, {"performanceTime", performanceTime}});
}

}  // namespace haptics
