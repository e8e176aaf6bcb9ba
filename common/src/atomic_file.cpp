/*
 * Replaces a file in one step: the content goes to a uniquely named sibling, is synced to disk,
 * and only then takes over the target's name, so a reader opening the path finds the old file or
 * the new one.
 */
#include "halcyra/common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace common {

void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  // Staying in the target's directory keeps both names on one file system, which rename()
  // requires.
  std::string tmp = path.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category());
  };
  ::fchmod(fd, 0644);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw std::system_error(errno, std::generic_category());
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category());
  }
}

}  // namespace common
