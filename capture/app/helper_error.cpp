/*
 * Gives each error code its fixed text, which HelperError passes to std::runtime_error so that
 * what() returns it.
 */
#include "app/helper_error.h"

namespace helper {

const char* describe(ErrorCode code) {
  switch (code) {
    case ErrorCode::microphone_denied:
      return "Microphone access denied. Enable HalcyraAI in System Settings > Privacy & Security > Microphone.";
    case ErrorCode::no_microphone:
      return "No microphone is available.";
    case ErrorCode::unknown_command:
      return "Unknown capture command.";
    case ErrorCode::no_display:
      return "No display is available.";
    case ErrorCode::png_encoding_failed:
      return "PNG encoding failed.";
    case ErrorCode::invalid_session_size:
      return "Invalid session size.";
  }
  // Reached by a value outside the enum, such as a cast integer; std::runtime_error must not be
  // given a null pointer.
  return "Unknown capture command.";
}

HelperError::HelperError(ErrorCode code) : std::runtime_error(describe(code)), code_(code) {}

}  // namespace helper
