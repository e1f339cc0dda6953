// Rendering to JPEG is real: libjpeg-turbo encodes the simulated pixel buffer.
#include "platform/image.h"

#include "platform/foundation/jpeg_encode.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"

#include <cmath>
#include <cstdio>

namespace image {

struct ContextState {};

Context::Context() : state_(std::make_unique<ContextState>()) {}
Context::~Context() = default;

namespace {

// A world asking for more is not obeyed: far past any frame limit, and a size a test author
// mistyped must not exhaust memory.
constexpr std::size_t largestPaddedSize = std::size_t{16} << 20;

// Comment segments inserted after the start-of-image marker until the file is `size` bytes long,
// so a world can put a frame exactly at a size limit. Each segment is its marker, its 2-byte
// length and up to 65,533 bytes; a shortfall of 1 to 3 bytes cannot be filled and is left.
void padTo(std::string& jpeg, std::size_t size) {
  if (jpeg.size() < 2 || size <= jpeg.size() || size > largestPaddedSize) return;
  std::size_t missing = size - jpeg.size();
  std::string pad;
  while (missing >= 4) {
    std::size_t segment = missing > 65537 ? 65537 : missing;
    if (missing - segment > 0 && missing - segment < 4) segment -= 4;
    const std::size_t length = segment - 2;
    pad += '\xFF';
    pad += '\xFE';
    pad += static_cast<char>(length >> 8);
    pad += static_cast<char>(length & 0xFF);
    pad.append(length - 2, ' ');
    missing -= segment;
  }
  jpeg.insert(2, pad);
}

}  // namespace

std::optional<std::string> jpegRepresentation(const Context&, const PixelBuffer& buffer, ColorSpace, double quality) {
  const PixelBufferRef& pixels = buffer.ref();
  sim::count("image.jpeg");
  if (sim::fault("image.jpegRepresentation", sim::noCode)) return std::nullopt;
  std::optional<std::size_t> size;
  {
    auto guard = sim::lock();
    if (const Json* e = sim::pictures::entry(pixels.picture)) {
      if (const Json* fails = sim::member(*e, "renderFails"); fails && fails->is_boolean() && fails->get<bool>())
        return std::nullopt;
      if (const Json* s = sim::member(*e, "jpegSize")) {
        if (auto v = json::integral(*s); v && *v >= 0) size = static_cast<std::size_t>(*v);
      }
    }
  }
  auto jpeg = jpeg::fromBgrx(pixels.bgra.data(), pixels.bgra.size(), pixels.width, pixels.height, quality);
  if (!jpeg) return std::nullopt;
  if (size) padTo(*jpeg, *size);
  sim::pictures::remember(*jpeg, pixels.picture);
  return jpeg;
}

}  // namespace image
