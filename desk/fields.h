// Acting on the user's fields: the focused application, and filling one empty labelled text field
// (declared beside the other read-outs in desk/inspection.h).
#pragma once

#include <cstddef>

namespace desk {

// Bounds every request "focusedApp" makes of the frontmost application.
inline constexpr float focusedAppTimeout = 0.2f;

// Longest text "fill" writes, in UTF-16 units.
inline constexpr std::size_t maxFillValue = 500;
// The field search gives up this long after it starts, on the system's uptime clock (seconds).
inline constexpr double fillSearchDeadline = 0.8;

}  // namespace desk
