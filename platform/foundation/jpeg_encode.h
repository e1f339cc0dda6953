// JPEG rendering of captured pixels with libjpeg-turbo, shared by every backend that renders
// frames: the pixels' layout is the platform's, the encoding is the same everywhere.
#pragma once

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace jpeg {

// The JPEG of `width` × `height` pixels of four bytes each (blue, green, red, and a fourth byte
// the encoding ignores), in rows packed one after the other, at `quality` from 0 to 1. Nothing when
// the pixels are not exactly that many.
inline std::optional<std::string> fromBgrx(const unsigned char* pixels, std::size_t size, int width, int height,
                                           double quality) {
  if (width < 1 || height < 1 || size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return std::nullopt;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // The pixels are checked above, so the encoder's own errors (which would exit) cannot arise.
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, static_cast<int>(std::lround(quality * 100)), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const auto stride = static_cast<std::size_t>(width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(out), outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

}  // namespace jpeg
