#include "desk/live_frame.h"

#include "desk/screen_lock.h"
#include "desk/window_text.h"
#include "platform/base64.h"
#include "platform/io.h"
#include "platform/json.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace desk {

CaptureSize captureSize(double width, double height) {
  const double longer = std::max({width, height, 1.0});
  const double scale = std::min(1.0, largestCaptureSide / longer);
  // NaN and out-of-range products fall to 1 pixel instead of an undefined conversion.
  auto side = [scale](double points) {
    const double pixels = std::trunc(points * scale);
    if (!(pixels >= 1)) return 1;
    return pixels > largestCaptureSide ? static_cast<int>(largestCaptureSide) : static_cast<int>(pixels);
  };
  return {side(width), side(height)};
}

bool emitFrame(std::string_view jpeg, std::string_view text, std::string_view recognized) {
  if (!text::isValidUtf8(text) || !text::isValidUtf8(recognized)) return false;
  auto quotedText = json::serialize(Json(std::string(text)));
  auto quotedRecognized = json::serialize(Json(std::string(recognized)));
  if (!quotedText || !quotedRecognized) return false;
  // Base64 needs no escaping, so the picture, by far the longest part, is written as it is
  // instead of through a JSON value.
  std::string line;
  line.reserve((jpeg.size() + 2) / 3 * 4 + quotedText->size() + quotedRecognized->size() + 40);
  line += "{\"jpeg\":\"";
  line += base64::encode(jpeg);
  line += "\",\"text\":";
  line += *quotedText;
  line += ",\"recognized\":";
  line += *quotedRecognized;
  line += '}';
  io::writeLine(line);
  io::flush();
  return true;
}

FrameOutcome handleFrame(FrameState& state, const image::PixelBuffer& pixels) {
  auto jpeg = image::jpegRepresentation(state.context, pixels, image::ColorSpace::deviceRgb, frameJpegQuality);
  if (!jpeg || jpeg->size() > largestFrameJpeg) return FrameOutcome::ignored;
  if (state.previous && *state.previous == *jpeg) return FrameOutcome::ignored;
  if (!state.target) return FrameOutcome::end;
  auto text = liveText(state.target->pid, state.target->window);
  if (!text) return FrameOutcome::end;
  FrameText recognized = frameText(*jpeg);
  if (recognized.error || !recognized.text) return FrameOutcome::end;
  if (screenLocked()) return FrameOutcome::end;
  // Kept only once the line is out: a frame that could not be written is tried again when the
  // same picture comes next, instead of silencing every identical frame after it.
  if (emitFrame(*jpeg, *text, *recognized.text)) state.previous = std::move(*jpeg);
  return FrameOutcome::sent;
}

}  // namespace desk
