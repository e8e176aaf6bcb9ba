// Errors the helper raises itself: domain "HalcyraAI", a code and a description.
// The description is the line written to standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace helper {

inline constexpr const char* kErrorDomain = "HalcyraAI";

enum class ErrorCode {
  microphone_denied = 1,
  no_microphone = 2,
  unknown_command = 3,
  no_display = 4,
  png_encoding_failed = 5,
  invalid_session_size = 6,
};

class HelperError : public std::runtime_error {
 public:
  explicit HelperError(ErrorCode code);
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// The fixed description of each code.
const char* describe(ErrorCode code);

}  // namespace helper
