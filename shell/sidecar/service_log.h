// The audio service's log: "audio-service.log", with the previous one kept as
// "audio-service.1.log".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sidecar {

inline constexpr uint64_t kLogRotateBytes = 5 * 1024 * 1024;
inline constexpr size_t kLogTailBytes = 1200;

std::filesystem::path service_log_path(const std::filesystem::path& log_dir);

// Moves a log larger than kLogRotateBytes aside, replacing the older one.
// Failures are ignored: the service then keeps appending to the big log.
void rotate_service_log(const std::filesystem::path& log_dir);

// The log's last kLogTailBytes bytes as UTF-8 (broken sequences replaced),
// trimmed; empty when the log cannot be read.
std::string service_log_tail(const std::filesystem::path& log_path);

// Opens the log for appending, creating it readable and writable by everyone
// the user's mask allows. Returns -1 when it cannot be opened.
int open_service_log(const std::filesystem::path& log_path);

}  // namespace sidecar
