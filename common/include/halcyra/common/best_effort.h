// Runs an operation whose failure must not stop the caller, and logs the
// failure once instead of swallowing it silently.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "halcyra/common/log.h"

namespace common {

// Returns true when `op` finished without throwing. A failure is logged as a
// warning "<what> failed: <reason>" under `component`.
template <typename F>
bool best_effort(std::string_view component, std::string_view what, F&& op) noexcept {
  try {
    std::forward<F>(op)();
    return true;
  } catch (const std::exception& error) {
    log::warning(component, std::string(what) + " failed: " + error.what());
  } catch (...) {
    log::warning(component, std::string(what) + " failed: unknown error");
  }
  return false;
}

}  // namespace common
