// The accessibility read-outs of the request loop: what lies under a point, and the windows in a
// rectangle. Each writes its own reply.
#pragma once

#include "platform/geometry.h"

#include <cstdint>

namespace desk {

// The "hit" operation at a point whose coordinates are finite.
void hit(std::int64_t id, double x, double y);

// The "windows" operation over a rectangle whose origin and size are finite.
void windows(std::int64_t id, const geometry::Rect& rect);

}  // namespace desk
