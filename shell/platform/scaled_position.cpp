/*
 * Converts window positions between physical pixels and logical units, remembering the last
 * placement so that reading it back gives the exact pixels asked for.
 */
#include "platform/scaled_position.h"

#include <cstdint>

namespace platform {
namespace {

int32_t floor_div(int32_t value, int scale) {
  const int64_t q = int64_t{value} / scale;
  // Division truncates toward zero, so -3 / 2 gives -1 and is lowered to -2.
  return static_cast<int32_t>(value % scale != 0 && value < 0 ? q - 1 : q);
}

int32_t times(int32_t value, int scale) {
  const int64_t v = int64_t{value} * scale;
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

}  // namespace

Position ScaledPosition::to_logical(Position physical, int scale) {
  if (scale < 1) scale = 1;
  Position logical{floor_div(physical.x, scale), floor_div(physical.y, scale)};
  placed_ = Placed{physical, logical, scale};
  return logical;
}

Position ScaledPosition::to_physical(Position logical, int scale) const {
  if (scale < 1) scale = 1;
  // Physical x 101 at scale 2 is logical 50; this returns 101, where multiplying would give 100.
  if (placed_ && placed_->logical == logical && placed_->scale == scale) return placed_->physical;
  return {times(logical.x, scale), times(logical.y, scale)};
}

}  // namespace platform
