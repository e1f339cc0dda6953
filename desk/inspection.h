// The accessibility operations of the request loop: what lies under a point, the windows in a
// rectangle, where a labelled control is, the focused application, and filling a field. Each
// but `fillEmptyField` writes its own reply.
#pragma once

#include "platform/geometry.h"
#include "platform/json.h"

#include <cstdint>
#include <string>

namespace desk {

// The "hit" operation at a point whose coordinates are finite.
void hit(std::int64_t id, double x, double y);

// The "windows" operation over a rectangle whose origin and size are finite.
void windows(std::int64_t id, const geometry::Rect& rect);

// The "highlight" operation: the frame of the one visible element of window `window` of `pid`
// whose title or description is the label; "none" for anything else.
void highlight(std::int64_t id, std::int32_t pid, const std::string& label, std::uint32_t window);

// The "focusedApp" operation.
void focusedApp(std::int64_t id);

// The "fill" operation over the whole request: true only when the text was set.
bool fillEmptyField(const Json& request);

}  // namespace desk
