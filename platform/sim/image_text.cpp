// Text painting with FreeType and the DejaVu Sans face Debian installs, antialiased.
#include "platform/sim/image_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>

namespace sim::pictures {

namespace {

constexpr const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Room left of and above the first line, in ems.
constexpr double marginEms = 0.75;

// The next code point of UTF-8 text; a malformed byte reads as U+FFFD and is skipped over.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
  // The index moves before any check, so even a malformed byte makes progress and the caller's
  // loop ends.
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the lead byte's payload bits, then adds six per following byte: E2 82 AC goes 0x2, 0x82,
  // 0x20AC.
  char32_t c = b & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The offending byte is not consumed and starts the next code point: E2 41 reads as U+FFFD,
    // then "A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

// One face for the process: loading it costs more than painting a frame.
struct Font {
  std::mutex m;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Set before the first load attempt, so a failed load is remembered and not repeated.
  bool tried = false;
};

Font& font() {
  // Never deleted, so it stays usable by code that runs during process exit.
  static auto* f = new Font;
  return *f;
}

}  // namespace

bool paintText(std::vector<std::uint8_t>& bgra, int width, int height, const std::vector<std::string>& lines,
               int pixelSize, Ink ink) {
  Font& f = font();
  // Held for the whole painting, because the pixel size and the glyph slot belong to the shared
  // face and every load overwrites the slot.
  std::lock_guard guard(f.m);
  if (!f.tried) {
    f.tried = true;
    if (FT_Init_FreeType(&f.library) != 0 || FT_New_Face(f.library, fontPath, 0, &f.face) != 0) f.face = nullptr;
  }
  if (!f.face || pixelSize < 1) return false;
  if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
  // FreeType gives these metrics in 1/64 pixel; the shift leaves whole pixels.
  const long lineHeight = f.face->size->metrics.height >> 6;
  const long ascender = f.face->size->metrics.ascender >> 6;
  const auto margin = static_cast<long>(marginEms * pixelSize);
  long baseline = margin + ascender;
  for (const std::string& line : lines) {
    long penX = margin;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = nextCodePoint(line, i);
      // A glyph that fails to load is skipped without moving the pen.
      if (FT_Load_Char(f.face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlotRec* g = f.face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      for (unsigned row = 0; row < bm.rows; ++row) {
        // bitmap_top counts upwards from the baseline while rows count downwards. Pixels outside
        // the buffer are dropped one by one, so overlong text is clipped and the call still
        // returns true.
        const long y = baseline - g->bitmap_top + static_cast<long>(row);
        if (y < 0 || y >= height) continue;
        for (unsigned col = 0; col < bm.width; ++col) {
          const long x = penX + g->bitmap_left + static_cast<long>(col);
          if (x < 0 || x >= width) continue;
          const unsigned coverage = bm.buffer[static_cast<long>(row) * bm.pitch + col];
          if (coverage == 0) continue;
          std::uint8_t* p =
              bgra.data() +
              (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
          auto mix = [coverage](std::uint8_t under, std::uint8_t over) {
            // Weighted by coverage: black ink over 255 at coverage 128 gives 255 * 127 / 255 =
            // 127. The fourth byte, alpha, is left as it was.
            return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage) / 255);
          };
          p[0] = mix(p[0], ink.b);
          p[1] = mix(p[1], ink.g);
          p[2] = mix(p[2], ink.r);
        }
      }
      penX += g->advance.x >> 6;
    }
    // At least one pixel, so the baseline moves down even if the face reports no line height.
    baseline += std::max(lineHeight, 1L);
  }
  return true;
}

}  // namespace sim::pictures
