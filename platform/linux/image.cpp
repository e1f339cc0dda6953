// Pixel buffers of captured frames and their JPEG rendering (libjpeg-turbo), on the Linux desktop.
#include "platform/image.h"

#include "platform/foundation/jpeg_encode.h"
#include "platform/linux/capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace image {

struct PixelBufferRef {
  linuxcapture::Frame frame;
};

struct ContextState {};

Context::Context() : state_(std::make_unique<ContextState>()) {}
Context::~Context() = default;

std::optional<std::string> jpegRepresentation(const Context&, const PixelBuffer& buffer, ColorSpace, double quality) {
  const linuxcapture::Frame& f = buffer.ref().frame;
  if (!(quality >= 0 && quality <= 1)) return std::nullopt;
  return jpeg::fromBgrx(f.bgrx.data(), f.bgrx.size(), f.width, f.height, quality);
}

}  // namespace image

namespace linuxcapture {

Rect clip(Rect r, int screenWidth, int screenHeight) {
  const int left = std::max(r.x, 0), top = std::max(r.y, 0);
  const int right = std::min(r.x + r.width, screenWidth), bottom = std::min(r.y + r.height, screenHeight);
  return Rect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

Frame scaled(Frame frame, int width, int height) {
  if (width < 1 || height < 1 || (frame.width <= width && frame.height <= height)) return frame;
  const double scale = std::min(static_cast<double>(width) / frame.width, static_cast<double>(height) / frame.height);
  Frame out;
  out.width = std::max(1, static_cast<int>(frame.width * scale));
  out.height = std::max(1, static_cast<int>(frame.height * scale));
  out.bgrx.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y) {
    const int sy = std::min(frame.height - 1, static_cast<int>(y / scale));
    for (int x = 0; x < out.width; ++x) {
      const int sx = std::min(frame.width - 1, static_cast<int>(x / scale));
      std::copy_n(&frame.bgrx[(static_cast<std::size_t>(sy) * frame.width + sx) * 4], 4,
                  &out.bgrx[(static_cast<std::size_t>(y) * out.width + x) * 4]);
    }
  }
  return out;
}

image::PixelBuffer pixelBuffer(Frame frame) {
  return image::PixelBuffer(std::make_shared<image::PixelBufferRef>(image::PixelBufferRef{std::move(frame)}));
}

}  // namespace linuxcapture
