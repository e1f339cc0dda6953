// The "highlight" operation: where one labelled control of a window is, for the host app to point
// it out (declared in desk/inspection.h).
#pragma once

#include "platform/json.h"

#include <cstdint>

namespace desk {

// Bounds every request the search makes of the target application.
inline constexpr float highlightTimeout = 0.15f;

// The request's "pid": a JSON number truncated toward zero, 0 when missing, not a number, or when
// the truncated value is no 32-bit signed integer (a larger number is never wrapped onto another
// process).
std::int32_t highlightPid(const Json& request);

// The request's "window": a text holding a decimal 32-bit unsigned integer; 0 otherwise.
std::uint32_t highlightWindow(const Json& request);

}  // namespace desk
