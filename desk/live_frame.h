// What each captured frame of the live window becomes: the capture size, the limits a frame must
// meet, and the frame line.
#pragma once

#include "platform/image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

// The longer side of a captured frame, in pixels, at most.
inline constexpr double largestCaptureSide = 1024;
// The lossy compression quality frames are rendered at.
inline constexpr double frameJpegQuality = 0.65;
// The largest JPEG a frame line carries; one of 524,288 bytes (512 KiB) or more is dropped.
inline constexpr std::size_t largestFrameJpeg = 524287;

struct CaptureSize {
  int width = 1;
  int height = 1;
};

// The capture size of a window of `width` × `height` points: scaled by min(1, 1024 / the longer
// side, at least 1), each side truncated and at least 1 pixel. Computed in doubles exactly as that
// reads: a side the scale leaves a hair under a whole number is not rounded up.
CaptureSize captureSize(double width, double height);

// Writes the frame line {"jpeg": Base64 of the bytes, "text", "recognized"} in one piece and
// flushes. Nothing is written when a text is not valid UTF-8; returns whether the line was written.
bool emitFrame(std::string_view jpeg, std::string_view text, std::string_view recognized);

// The window a stream watches.
struct Target {
  std::int32_t pid;
  std::uint32_t window;
};

// What the stream keeps from one frame to the next; touched only on the frames queue.
struct FrameState {
  image::Context context;
  std::optional<std::string> previous;  // the JPEG of the last frame line written
  std::optional<Target> target;
};

enum class FrameOutcome { ignored, sent, end };

// The work on one complete sample's pixels: rendered to JPEG, dropped when too large or the same
// bytes as the last frame sent, then both texts and the line. `end` when the stream must end.
FrameOutcome handleFrame(FrameState& state, const image::PixelBuffer& pixels);

}  // namespace desk
