// Failures of platform operations carry the platform's display text.
#pragma once

#include <stdexcept>

namespace platform {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace platform
