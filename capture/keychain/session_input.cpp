/*
 * Collects session input in a loop, since a pipe may deliver it in pieces, and judges its size
 * only afterwards.
 */
#include "keychain/session_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/helper_error.h"

namespace keychain {

bool is_valid_session_size(size_t bytes) { return bytes >= 1 && bytes <= kMaxSessionBytes; }

std::string read_session_bytes(int fd) {
  // The spare byte tells a full-size input (filled is 16384) from a longer one (16385).
  std::string bytes(kMaxSessionBytes + 1, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (!is_valid_session_size(filled)) throw helper::HelperError(helper::ErrorCode::invalid_session_size);
  bytes.resize(filled);
  return bytes;
}

}  // namespace keychain
