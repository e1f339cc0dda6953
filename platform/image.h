// Core Image and Core Video: pixel buffers of captured frames and their JPEG rendering.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace image {

// The implementation's pixel buffer (CVPixelBufferRef).
struct PixelBufferRef;

// A handle to one pixel buffer; copies share it.
class PixelBuffer {
 public:
  explicit PixelBuffer(std::shared_ptr<PixelBufferRef> ref) : ref_(std::move(ref)) {}
  // For the implementation only.
  PixelBufferRef& ref() const { return *ref_; }

 private:
  std::shared_ptr<PixelBufferRef> ref_;
};

// The implementation's rendering context (CIContext).
struct ContextState;

// A rendering context with default options, created once and reused for every frame.
class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  // For the implementation only.
  ContextState& state() const { return *state_; }

 private:
  std::unique_ptr<ContextState> state_;
};

// Colour spaces a rendering may be asked for.
enum class ColorSpace { deviceRgb };

// The pixel buffer as a JPEG file (CIImage initWithCVPixelBuffer:, JPEGRepresentationOfImage:
// colorSpace:options:) at the lossy compression quality, 0 to 1; nothing when it cannot be
// rendered.
std::optional<std::string> jpegRepresentation(const Context& context, const PixelBuffer& buffer, ColorSpace space,
                                              double quality);

}  // namespace image
