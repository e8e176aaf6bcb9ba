// Every use of the capture helper from the shell: where it is installed and one
// run of it with one command word.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace capture_helper {

// A failed helper run; what() is the text the caller reports as it is.
struct HelperError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kHelperMissing = "The macOS capture helper is missing. Reinstall HalcyraAI.";
inline constexpr const char* kCouldNotStart = "Could not start the macOS helper: ";
// A helper that hangs (a stuck display or keyring) must not hold its caller
// for ever: after this long it is killed and the run fails with kTimedOut.
// Long enough for the user to answer a keyring unlock prompt.
inline constexpr std::chrono::seconds kHelperTimeLimit{60};
std::string timed_out_text(std::chrono::milliseconds limit);  // "The macOS helper did not finish within 60 seconds."

// <resource dir>/macos/halcyra-capture as an absolute path. Throws HelperError
// with the resolver's text, or kHelperMissing when no regular file is there.
std::filesystem::path helper_path(platform::Paths& paths);

// Runs the helper with `word` as its only argument and all three streams on
// pipes, writes `input` (if any) and closes its standard input, collects both
// outputs and reaps it. Status 0 gives its standard output; any other ending
// throws HelperError with its standard error (invalid UTF-8 replaced, white
// space trimmed; possibly empty). Blocks until the helper ends or
// `time_limit` passes; a failed wait throws HelperError with the system's text.
std::string helper_command(platform::Paths& paths, std::string_view word,
                           std::optional<std::string_view> input = std::nullopt,
                           std::chrono::milliseconds time_limit = kHelperTimeLimit);

// Without the white space at both ends.
std::string trim_white_space(std::string_view text);

}  // namespace capture_helper
