#include "halcyra/common/backoff.h"

#include <algorithm>
#include <cstdint>

namespace common {

Backoff::Ms Backoff::delay_after(Ms first, Ms ceiling, std::size_t attempts) {
  // Past 30 doublings every sane ceiling is reached; stop before overflowing.
  std::size_t exponent = std::min<std::size_t>(attempts, 30);
  auto delay = first.count() * (std::int64_t{1} << exponent);
  return std::min(Ms(delay), ceiling);
}

Backoff::Ms Backoff::peek() const { return delay_after(first_, ceiling_, attempts_); }

Backoff::Ms Backoff::next() {
  Ms delay = peek();
  ++attempts_;
  return delay;
}

}  // namespace common
