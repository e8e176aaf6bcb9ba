/*
 * Sends float samples to a descriptor as raw bytes, looping until the whole span has gone out or a
 * write fails.
 */
#include "sample_output.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <system_error>

namespace capture::audio {

static_assert(std::endian::native == std::endian::little,
              "the output stream is little-endian float; add byte swapping for this machine");

void write_samples(int fd, std::span<const float> samples) {
  const auto bytes = std::as_bytes(samples);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // A signal before the first byte means nothing was written, so the same range is tried
      // again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace capture::audio
