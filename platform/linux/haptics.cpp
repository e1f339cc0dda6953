#include "platform/haptics.h"

namespace haptics {

// A Linux desktop has no haptic feedback device to play on: performing does nothing.
void perform(int, int) {}

}  // namespace haptics
