// How big a screenshot is: the display fits within 2133 x 1200 with its aspect
// ratio kept, and is never enlarged.
#pragma once

#include <cstdint>

namespace screenshot {

inline constexpr uint32_t kMaxWidth = 2133;
inline constexpr uint32_t kMaxHeight = 1200;

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// scale = min(2133 / W, 1200 / H, 1); each side is W * scale (or H * scale)
// truncated toward zero and at least 1. Computed in exact fractions, so a
// side that should come out whole does not lose a pixel to rounding.
ImageSize screenshot_size(uint32_t display_width, uint32_t display_height);

}  // namespace screenshot
