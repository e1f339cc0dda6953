// Pixel buffers of captured frames and their JPEG rendering (libjpeg-turbo), on the Linux desktop.
#include "platform/image.h"

#include "platform/linux/capture.h"

#include <jpeglib.h>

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
  if (f.width < 1 || f.height < 1 ||
      f.bgrx.size() != static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4)
    return std::nullopt;
  if (!(quality >= 0 && quality <= 1)) return std::nullopt;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // The pixels are checked above, so the encoder's own errors (which would exit) cannot arise.
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, static_cast<int>(std::lround(quality * 100)), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const auto stride = static_cast<std::size_t>(f.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(f.bgrx.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(out), outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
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
