/*
 * Makes a random token by filling a fixed 24-byte array from the kernel and writing every byte as
 * two hex digits. getrandom() is tried first and /dev/urandom is read only when that call fails;
 * if that fails too, the caller gets an exception, not a weaker token.
 */
#include "sidecar/token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace sidecar {
namespace {

using Bytes = std::array<uint8_t, 24>;

bool fill_from_getrandom(Bytes& bytes) {
  size_t got = 0;
  while (got < bytes.size()) {
    // May deliver fewer bytes than asked, so the next round continues at offset got.
    ssize_t r = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

// For kernels without getrandom().
void fill_from_urandom(Bytes& bytes) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "/dev/urandom");
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // read() returning 0 sets no errno, so end of file is reported as EIO; the value is saved
      // before close() can overwrite it.
      int err = r < 0 ? errno : EIO;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), "/dev/urandom");
    }
    got += static_cast<size_t>(r);
  }
  ::close(fd);
}

}  // namespace

std::string random_token() {
  Bytes bytes{};
  if (!fill_from_getrandom(bytes)) fill_from_urandom(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first: 0xA7 becomes "a7".
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 0x0f]);
  }
  return token;
}

}  // namespace sidecar
