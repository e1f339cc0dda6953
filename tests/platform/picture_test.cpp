// Base64 and the JPEG rendering of pixel buffers.
#include "platform/base64.h"
#include "platform/image.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

#include <jpeglib.h>

namespace {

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
  EXPECT_EQ(base64::encode(std::string(3000, 'a')).find('\n'), std::string::npos);
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Decoded decode(const std::string& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Decoded d{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

using Jpeg = WorldTest;

TEST_F(Jpeg, RendersThePixelBufferAtItsSizeAndColour) {
  useWorld({{"images", {{"red", {{"fill", {200, 30, 40}}}}}}});
  image::Context context;
  auto jpeg =
      image::jpegRepresentation(context, sim::pictures::pixelBuffer("red", 64, 32), image::ColorSpace::deviceRgb, 0.65);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
  auto d = decode(*jpeg);
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 32);
  EXPECT_NEAR(d.rgb[0], 200, 4);
  EXPECT_NEAR(d.rgb[1], 30, 4);
  EXPECT_NEAR(d.rgb[2], 40, 4);
  // The same pixels give the same bytes, which is what lets unchanged frames be told by a comparison.
  EXPECT_EQ(
      image::jpegRepresentation(context, sim::pictures::pixelBuffer("red", 64, 32), image::ColorSpace::deviceRgb, 0.65),
      jpeg);
  EXPECT_EQ(sim::counted("image.jpeg"), 2u);
}

TEST_F(Jpeg, PadsToTheSizeTheWorldAsksAndFailsWhereItSays) {
  for (std::size_t size : {524287u, 524288u, 70000u, 65537u}) {
    useWorld({{"images", {{"big", {{"noise", 3}, {"jpegSize", size}}}}}});
    image::Context context;
    auto jpeg = image::jpegRepresentation(context, sim::pictures::pixelBuffer("big", 40, 30),
                                          image::ColorSpace::deviceRgb, 0.65);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), size);
    EXPECT_EQ(decode(*jpeg).width, 40);
  }
  useWorld({{"images", {{"broken", {{"renderFails", true}}}}}});
  image::Context context;
  EXPECT_FALSE(image::jpegRepresentation(context, sim::pictures::pixelBuffer("broken", 4, 4),
                                         image::ColorSpace::deviceRgb, 0.65));
}

}  // namespace
