/*
 * Writes a buffer in a loop, since one write() may take only part of it or be interrupted by a
 * signal.
 */
#include "app/output.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace helper {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace helper
