// The frames the Linux desktop's screen capture hands to its image area: pixels as the X server
// gives them (blue, green, red and an unused byte), top row first.
#pragma once

#include "platform/image.h"

#include <vector>

namespace linuxcapture {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bgrx;  // width × height × 4 bytes
};

// The part of the rectangle on a screen of this size.
Rect clip(Rect r, int screenWidth, int screenHeight);

// The frame at most this size, scaled down by nearest pixels (never up), keeping its proportions
// as the size given does.
Frame scaled(Frame frame, int width, int height);

// A pixel buffer holding the frame.
image::PixelBuffer pixelBuffer(Frame frame);

}  // namespace linuxcapture
