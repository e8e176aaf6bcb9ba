// Keeps the log the service writes to standard error within a size: the shell
// appends standard error to its log file and rotates it only when the shell
// starts, so a long run would otherwise grow it without bound.
#pragma once

#include <cstdint>
#include <filesystem>

namespace audio_service {

inline constexpr std::uintmax_t max_log_bytes = 5u << 20;

// When standard error is a regular file larger than `max_bytes`, it is renamed
// to "<stem>.1<ext>" (replacing that one) and standard error continues in a
// fresh file under the old name. Anything else (a pipe, a terminal) is left
// alone. Returns true when it rotated.
bool bound_stderr_log(std::uintmax_t max_bytes = max_log_bytes);

// "<dir>/audio-service.log" -> "<dir>/audio-service.1.log".
std::filesystem::path previous_log_path(const std::filesystem::path& log);

}  // namespace audio_service
