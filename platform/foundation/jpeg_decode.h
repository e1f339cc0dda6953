// JPEG reading with libjpeg-turbo into packed RGB pixels: what the real recognition engine reads a
// frame from, and what tests and benchmarks check or time the rendering with.
#pragma once

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <optional>
#include <string_view>
#include <vector>

namespace jpeg {

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // three bytes a pixel (red, green, blue), rows one after the other
};

namespace detail {

struct Error {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Bad bytes end the decoding here instead of libjpeg's default, which ends the process. libjpeg's
// error handler must not return, and an exception must not cross its C frames: the jump is
// libjpeg's own documented way out.
[[noreturn]] inline void onError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<Error*>(cinfo->err)->jump, 1);  // NOLINT(cert-err52-cpp)
}
inline void silence(j_common_ptr, int) {}

}  // namespace detail

// The pixels of the JPEG `bytes`, or nothing when they are not a JPEG libjpeg can read.
inline std::optional<Rgb> toRgb(std::string_view bytes) {
  jpeg_decompress_struct cinfo{};
  detail::Error error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = detail::onError;
  error.manager.emit_message = detail::silence;
  Rgb d;
  if (setjmp(error.jump)) {  // NOLINT(cert-err52-cpp): see detail::onError
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  const std::size_t stride = static_cast<std::size_t>(d.width) * 3;
  d.pixels.resize(stride * static_cast<std::size_t>(d.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

}  // namespace jpeg
