// Core Graphics: points and rectangles in the global display space (origin at the top-left of the
// main display, y growing downward), with the system's rectangle rules.
#pragma once

#include <algorithm>
#include <cmath>

namespace geometry {

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The rectangle with non-negative width and height covering the same area.
inline Rect standardized(const Rect& r) {
  Rect s = r;
  if (s.width < 0) {
    s.x += s.width;
    s.width = -s.width;
  }
  if (s.height < 0) {
    s.y += s.height;
    s.height = -s.height;
  }
  return s;
}

// Width and height as the system reports them: the magnitude of the stored values.
inline double width(const Rect& r) { return std::fabs(r.width); }
inline double height(const Rect& r) { return std::fabs(r.height); }

inline double minX(const Rect& r) { return standardized(r).x; }
inline double minY(const Rect& r) { return standardized(r).y; }
inline double maxX(const Rect& r) { return minX(r) + width(r); }
inline double maxY(const Rect& r) { return minY(r) + height(r); }

// True when the point lies inside; the maximum edges are outside, as the system counts them.
inline bool contains(const Rect& r, const Point& p) {
  return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

inline double midX(const Rect& r) { return minX(r) + width(r) / 2; }
inline double midY(const Rect& r) { return minY(r) + height(r) / 2; }

// True when the rectangle has no area: its width or its height is zero (CGRectIsEmpty).
inline bool isEmpty(const Rect& r) { return r.width == 0 || r.height == 0; }

// True when `inner` lies wholly inside `outer`, edges included (CGRectContainsRect). A NaN
// anywhere gives false.
inline bool containsRect(const Rect& outer, const Rect& inner) {
  return minX(inner) >= minX(outer) && maxX(inner) <= maxX(outer) && minY(inner) >= minY(outer) &&
         maxY(inner) <= maxY(outer);
}

// True when the rectangles share any point, edges included (CGRectIntersectsRect: the
// intersection is not the null rectangle). A NaN anywhere gives false.
inline bool intersects(const Rect& a, const Rect& b) {
  // Each comparison is false for NaN, so a NaN edge never intersects.
  return minX(a) <= maxX(b) && minX(b) <= maxX(a) && minY(a) <= maxY(b) && minY(b) <= maxY(a);
}

}  // namespace geometry
