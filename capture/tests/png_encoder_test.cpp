/*
 * Checks the encoder by a round trip: generated images are encoded, decoded again with libpng and
 * compared pixel by pixel. Images without pixels, or with a pixel count that does not fit their
 * size, must raise the helper's own encoding error.
 */
#include "screenshot/png_encoder.h"

#include <gtest/gtest.h>

#include "app/helper_error.h"
#include "png_test_support.h"

namespace screenshot {
namespace {

TEST(EncodePng, DecodesBackToTheSamePixelsAndStartsWithTheSignature) {
  // One pixel, a tiny image, and a width just past 256, where the colour values wrap around in
  // their eight bits.
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {257u, 31u}}) {
    Image image(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        image.at(x, y) = {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x ^ y), 255};
    std::string png = encode_png(image);
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto decoded = test_support::decode_png(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    EXPECT_EQ(decoded->pixels, image.pixels);
  }
}

TEST(EncodePng, AnEmptyOrInconsistentImageFailsWithTheEncodingError) {
  Image broken(4, 4);
  // Leaves one pixel too few for 4 x 4.
  broken.pixels.pop_back();
  for (const Image& image : {Image(), Image(0, 5), broken}) {
    try {
      encode_png(image);
      ADD_FAILURE() << "encoded an image of " << image.width << "x" << image.height;
    } catch (const helper::HelperError& error) {
      EXPECT_EQ(error.code(), helper::ErrorCode::png_encoding_failed);
      EXPECT_STREQ(error.what(), "PNG encoding failed.");
    }
  }
}

}  // namespace
}  // namespace screenshot
