// What the capture helper says on standard error and how it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace audio_service {

inline constexpr int helper_exit_interrupted = 2;  // device changed: start it again

// "HALCYRA_AUDIO_READY <device>" gives the device name; other lines are notices.
std::optional<std::string> ready_device(std::string_view line);

// "exit status: N" or "signal: N", as the shell describes process ends.
std::string describe_exit(bool exited, int code, int signal);

}  // namespace audio_service
