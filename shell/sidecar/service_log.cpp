/*
 * Names, rotates, reads and opens the audio service's log. Rotation is a rename, so a process that
 * already has the log open keeps writing to the renamed file.
 */
#include "sidecar/service_log.h"

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "capture/helper_command.h"
#include "halcyra/common/utf8.h"

namespace sidecar {

namespace fs = std::filesystem;

fs::path service_log_path(const fs::path& log_dir) { return log_dir / "audio-service.log"; }

void rotate_service_log(const fs::path& log_dir) {
  std::error_code ec;
  fs::path log = service_log_path(log_dir);
  auto size = fs::file_size(log, ec);
  // A missing log ends here through the error code; one of exactly 5242880 bytes stays.
  if (ec || size <= kLogRotateBytes) return;
  fs::rename(log, log_dir / "audio-service.1.log", ec);
}

std::string service_log_tail(const fs::path& log_path) {
  std::ifstream in(log_path, std::ios::binary);
  if (!in) return {};
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string_view tail = content;
  // The cut may split a character, which utf8_lossy then repairs. A 2000-byte log gives bytes 800
  // to 1999.
  if (tail.size() > kLogTailBytes) tail = tail.substr(tail.size() - kLogTailBytes);
  return capture_helper::trim_white_space(common::utf8_lossy(tail));
}

int open_service_log(const fs::path& log_path) {
  return ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

}  // namespace sidecar
