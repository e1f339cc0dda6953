// Base64 and the JPEG rendering of pixel buffers.
#include "platform/base64.h"
#include "platform/foundation/jpeg_decode.h"
#include "platform/image.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

namespace {

// The last case is the bits 111110 111111 twice, values 62 and 63, which reach the alphabet's last
// two characters, + and /.
TEST(Base64, EncodesInTheStandardAlphabetWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64::encode(c.in), c.out) << c.in;
  // 3000 bytes become 4000 characters, far beyond the 76 at which MIME encoders wrap lines.
  EXPECT_EQ(base64::encode(std::string(3000, 'a')).find('\n'), std::string::npos);
}

using Jpeg = WorldTest;

TEST_F(Jpeg, RendersThePixelBufferAtItsSizeAndColour) {
  useWorld({{"images", {{"red", {{"fill", {200, 30, 40}}}}}}});
  image::Context context;
  auto jpeg =
      image::jpegRepresentation(context, sim::pictures::pixelBuffer("red", 64, 32), image::ColorSpace::deviceRgb, 0.65);
  ASSERT_TRUE(jpeg);
  // FF D8 is the marker that starts every JPEG.
  EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
  auto d = ::jpeg::toRgb(*jpeg);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 64);
  EXPECT_EQ(d->height, 32);
  // JPEG is lossy, so the first pixel's red, green and blue may each be off by up to 4.
  EXPECT_NEAR(d->pixels[0], 200, 4);
  EXPECT_NEAR(d->pixels[1], 30, 4);
  EXPECT_NEAR(d->pixels[2], 40, 4);
  // The same pixels give the same bytes, which is what lets unchanged frames be told by a comparison.
  EXPECT_EQ(
      image::jpegRepresentation(context, sim::pictures::pixelBuffer("red", 64, 32), image::ColorSpace::deviceRgb, 0.65),
      jpeg);
  // Both renderings count, the repeated one included.
  EXPECT_EQ(sim::counted("image.jpeg"), 2u);
}

TEST_F(Jpeg, PadsToTheSizeTheWorldAsksAndFailsWhereItSays) {
  // 524287 and 524288 lie just below and exactly at 512 KiB, and 65537 is one byte over 64 KiB.
  for (std::size_t size : {524287u, 524288u, 70000u, 65537u}) {
    useWorld({{"images", {{"big", {{"noise", 3}, {"jpegSize", size}}}}}});
    image::Context context;
    auto jpeg = image::jpegRepresentation(context, sim::pictures::pixelBuffer("big", 40, 30),
                                          image::ColorSpace::deviceRgb, 0.65);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), size);
    // Decoding again shows that the padding leaves the picture readable, still 40 wide.
    auto d = ::jpeg::toRgb(*jpeg);
    ASSERT_TRUE(d) << size;
    EXPECT_EQ(d->width, 40);
  }
  // With renderFails set, the caller gets an empty result in place of a JPEG.
  useWorld({{"images", {{"broken", {{"renderFails", true}}}}}});
  image::Context context;
  EXPECT_FALSE(image::jpegRepresentation(context, sim::pictures::pixelBuffer("broken", 4, 4),
                                         image::ColorSpace::deviceRgb, 0.65));
}

}  // namespace
