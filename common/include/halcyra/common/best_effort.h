// Runs an operation whose failure must not stop the caller, and logs the
// failure once instead of swallowing it silently.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "halcyra/common/log.h"

namespace common {

// Inside a catch block: the reason of the exception being handled, its what()
// or "unknown error" for anything that is not a std::exception.
inline std::string current_exception_reason() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

// Returns true when `op` finished without throwing. A failure is logged as a
// warning "<what> failed: <reason>" under `component`.
template <typename F>
bool best_effort(std::string_view component, std::string_view what, F&& op) noexcept {
  try {
    std::forward<F>(op)();
    return true;
  } catch (...) {
    log::warning(component, std::string(what) + " failed: " + current_exception_reason());
  }
  return false;
}

}  // namespace common
