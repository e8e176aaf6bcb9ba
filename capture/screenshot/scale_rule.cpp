#include "screenshot/scale_rule.h"

#include <algorithm>

namespace screenshot {
namespace {

struct Fraction {
  uint64_t num;
  uint64_t den;  // 0 stands for an unbounded scale (a side of 0 pixels)
};

bool less(Fraction a, Fraction b) { return a.num * b.den < b.num * a.den; }

uint32_t scaled_side(uint32_t side, Fraction scale) {
  uint64_t value = static_cast<uint64_t>(side) * scale.num / scale.den;
  return static_cast<uint32_t>(std::max<uint64_t>(value, 1));
}

}  // namespace

ImageSize screenshot_size(uint32_t display_width, uint32_t display_height) {
  Fraction scale{1, 1};
  Fraction by_width{kMaxWidth, display_width};
  Fraction by_height{kMaxHeight, display_height};
  if (display_width != 0 && less(by_width, scale)) scale = by_width;
  if (display_height != 0 && less(by_height, scale)) scale = by_height;
  return {scaled_side(display_width, scale), scaled_side(display_height, scale)};
}

}  // namespace screenshot
