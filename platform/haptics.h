// AppKit: haptic feedback.
#pragma once

namespace haptics {

inline constexpr int patternAlignment = 1;
inline constexpr int performanceTimeNow = 1;

// Asks the default performer to play `pattern` at `performanceTime`. Nothing is returned.
void perform(int pattern, int performanceTime);

}  // namespace haptics
