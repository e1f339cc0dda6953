// Printed text painted into a simulated pixel buffer, so a real recognition engine has something
// to read: the world's pictures may carry lines of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::pictures {

struct Ink {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Paints `lines` from the top left, one below the other, at `pixelSize` pixels per em, into a
// packed BGRA buffer of `width` × `height`. False when the font cannot be loaded (nothing painted).
bool paintText(std::vector<std::uint8_t>& bgra, int width, int height, const std::vector<std::string>& lines,
               int pixelSize, Ink ink);

}  // namespace sim::pictures
