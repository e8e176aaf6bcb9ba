#include "screenshot/scale_rule.h"

#include <gtest/gtest.h>

namespace screenshot {
namespace {

struct SizeCase {
  uint32_t display_width, display_height;
  uint32_t width, height;
};

TEST(ScreenshotSize, FitsWithin2133By1200NeverEnlargedAtLeastOnePixel) {
  const SizeCase cases[] = {
      {3024, 1964, 1847, 1200},  // height decides
      {2560, 1440, 2133, 1199},  // width decides; a whole side must not lose a pixel to rounding
      {1440, 900, 1440, 900},    // small displays keep their size
      {2133, 1200, 2133, 1200},  // exactly the limit
      {1920, 1080, 1920, 1080},
      {3840, 2160, 2133, 1199},
      {6000, 1200, 2133, 426},
      {1200, 6000, 240, 1200},
      {100000, 1, 2133, 1},  // a side never drops to 0
      {1, 100000, 1, 1200},
      {1, 1, 1, 1},
      {0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display_width << "x" << c.display_height);
    EXPECT_EQ(screenshot_size(c.display_width, c.display_height), (ImageSize{c.width, c.height}));
  }
}

}  // namespace
}  // namespace screenshot
