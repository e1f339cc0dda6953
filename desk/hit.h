// The "hit" operation: what the user sees at one screen point (declared in desk/inspection.h).
#pragma once

#include <cstddef>

namespace desk {

// Most parent links followed from the element at the point.
inline constexpr int maxWalkSteps = 64;
// Largest difference (exclusive), per coordinate, between the accessibility window's frame and
// the window-list bounds for the two to count as one window.
inline constexpr double frameTolerance = 2.0;
// "pageTitle" keeps this many grapheme clusters.
inline constexpr std::size_t maxPageTitle = 200;
// A longer page address, in UTF-16 units, is left out.
inline constexpr std::size_t maxPageUrl = 2048;
// Bounds each request made of the application under the point.
inline constexpr float hitTimeout = 0.25f;

}  // namespace desk
