// The simulated Mac's pictures: the world's "images", the pixel buffers made from them, and which
// picture a JPEG rendered by the simulation came from, so recognition can answer per picture.
#pragma once

#include "platform/image.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace image {

// A simulated pixel buffer: BGRA, four bytes a pixel, rows packed; `picture` names its world image.
struct PixelBufferRef {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
  std::string picture;
};

}  // namespace image

namespace sim::pictures {

// A pixel buffer of `width` × `height` painted as the world's image `name` says (an unknown name
// paints white).
image::PixelBuffer pixelBuffer(std::string_view name, int width, int height);

// The world's entry for the image, or nothing. Call with sim::lock() held.
const Json* entry(std::string_view name);

// Remembers that `jpeg` was rendered from `picture`; the most recent renderings are kept.
void remember(std::string_view jpeg, std::string_view picture);
// The picture `jpeg` was rendered from, or nothing for bytes the simulation did not render.
std::optional<std::string> pictureOf(std::string_view jpeg);

}  // namespace sim::pictures
