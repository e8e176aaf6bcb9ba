/*
 * Rotates the log behind standard error while the process runs: it finds the file's path from the
 * open descriptor, renames the file and points the descriptor at a new one.
 */
#include "io/log_file_bound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "halcyra/common/log.h"

namespace audio_service {
namespace {
constexpr const char* component = "log";
}

std::filesystem::path previous_log_path(const std::filesystem::path& log) {
  return log.parent_path() / (log.stem().string() + ".1" + log.extension().string());
}

bool bound_stderr_log(std::uintmax_t max_bytes) {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A file of exactly max_bytes is left alone; one byte more rotates it.
  if (static_cast<std::uintmax_t>(info.st_size) <= max_bytes) return false;
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/fd/2", ec);
  if (ec || !path.is_absolute()) return false;
  std::filesystem::rename(path, previous_log_path(path), ec);
  if (ec) {
    common::log::warning(component, "could not rotate the log: " + ec.message());
    return false;
  }
  // The close-on-exec flag stays with this temporary descriptor: dup2 does not copy it, so
  // standard error remains open across exec.
  const int fresh = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fresh < 0) return false;  // the renamed file keeps taking the lines
  ::dup2(fresh, STDERR_FILENO);
  ::close(fresh);
  common::log::info(component, "log rotated at " + std::to_string(max_bytes) + " bytes");
  return true;
}

}  // namespace audio_service
