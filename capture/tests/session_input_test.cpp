/*
 * Tests the size limit on session data and the keychain commands built on it, without a real
 * keyring. A thread feeds bytes into a pipe whose reading end goes to the code under test, and an
 * in-memory store shows what was saved. Input of 1 to 16384 bytes must pass; empty or longer input
 * must be refused before the store is touched.
 */
#include "keychain/session_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/helper_error.h"
#include "keychain/keychain_commands.h"

namespace keychain {
namespace {

// The read end of a pipe fed by a thread; `written` counts what got through.
struct FedPipe {
  int read_fd = -1;
  std::thread writer;
  // Changed by the writer thread without a lock, so it may be read only after finish() has joined
  // that thread.
  size_t written = 0;

  FedPipe(std::string chunk, size_t repeat) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_fd = fds[0];
    // The thread keeps a pointer to this object, which therefore has to stay in place until the
    // thread is joined.
    writer = std::thread([this, chunk = std::move(chunk), repeat, fd = fds[1]] {
      for (size_t i = 0; i < repeat; ++i) {
        size_t done = 0;
        while (done < chunk.size()) {
          ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
          // Reached once the reading end is closed; the thread then gives up the rest of its data.
          if (n <= 0) {
            ::close(fd);
            return;
          }
          done += static_cast<size_t>(n);
          written += static_cast<size_t>(n);
        }
      }
      ::close(fd);
    });
  }
  // Closes the reading end and waits for the writer; returns what it wrote.
  size_t finish() {
    // The reading end must be closed before the join. A writer blocked on a full pipe would
    // otherwise never wake and the join would hang. Calling this twice is harmless, as the
    // destructor does after an explicit call.
    if (read_fd >= 0) ::close(read_fd);
    read_fd = -1;
    if (writer.joinable()) writer.join();
    return written;
  }
  ~FedPipe() { finish(); }
};

// Writers see a closed pipe as an error, not as a signal.
[[maybe_unused]] const bool sigpipe_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

bool rejected_as_invalid_size(int fd) {
  try {
    read_session_bytes(fd);
  } catch (const helper::HelperError& error) {
    return error.code() == helper::ErrorCode::invalid_session_size &&
           std::string(error.what()) == "Invalid session size.";
  }
  // Reached when the input was accepted. Exceptions of other types pass through and fail the test.
  return false;
}

TEST(ReadSessionBytes, AcceptsOneTo16384BytesInAnyChunking) {
  struct Case {
    std::string chunk;
    size_t repeat;
  };
  // The totals are 1, 16384, 4 x 4096 = 16384 and 3 x 5461 = 16383 bytes.
  const Case cases[] = {{"x", 1}, {std::string(16384, 'a'), 1}, {"abcd", 4096}, {"\xe2\x82\xac", 5461}};
  for (const auto& c : cases) {
    FedPipe pipe(c.chunk, c.repeat);
    std::string bytes = read_session_bytes(pipe.read_fd);
    EXPECT_EQ(bytes.size(), c.chunk.size() * c.repeat);
    EXPECT_EQ(bytes.substr(0, c.chunk.size()), c.chunk);
  }
}

TEST(ReadSessionBytes, RejectsEmptyAndOversizedInput) {
  // The totals are 0, 16385 and 2 x 8193 = 16386 bytes.
  for (auto [chunk, repeat] : {std::pair{std::string(), size_t{1}}, {std::string(16385, 'a'), 1}, {"ab", 8193}}) {
    FedPipe pipe(chunk, repeat);
    EXPECT_TRUE(rejected_as_invalid_size(pipe.read_fd)) << chunk.size() * repeat << " bytes";
  }
}

TEST(ReadSessionBytes, StopsReadingRightAfterTheLimitIsPassed) {
  // A gigabyte on offer: the reader takes one byte past the limit and stops,
  // so the writer gets no further than what the pipe buffers.
  FedPipe pipe(std::string(1 << 20, 'z'), 1024);
  EXPECT_TRUE(rejected_as_invalid_size(pipe.read_fd));
  EXPECT_LT(pipe.finish(), size_t{4} << 20);
}

class RecordingStore : public SessionStore {
 public:
  void save(std::string_view bytes) override { stored = std::string(bytes), ++saves; }
  std::optional<std::string> load() override { return stored; }
  void clear() override { stored.reset(); }
  std::optional<std::string> stored;
  int saves = 0;
};

TEST(KeychainCommands, ARejectedSaveLeavesTheStoredItemAlone) {
  RecordingStore store;
  store.stored = "previous";
  for (size_t size : {size_t{0}, size_t{16385}}) {
    FedPipe pipe(std::string(size, 'n'), 1);
    EXPECT_THROW(keychain_save(store, pipe.read_fd), helper::HelperError);
  }
  // The counter would also reveal a save that happened to leave the old value behind.
  EXPECT_EQ(store.saves, 0);
  EXPECT_EQ(store.stored, "previous");
}

TEST(KeychainCommands, LoadWritesTheBytesUnchangedOrNothing) {
  RecordingStore store;
  for (std::optional<std::string> stored :
       {std::optional<std::string>(), std::optional<std::string>(std::string(" a\0b\n", 5))}) {
    store.stored = stored;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Five bytes fit in the pipe's buffer, so no reader thread is needed. The writing end is
    // closed before the read so that the empty case sees end of file and does not block.
    keychain_load(store, fds[1]);
    ::close(fds[1]);
    std::string out(64, '\0');
    ssize_t n = ::read(fds[0], out.data(), out.size());
    ::close(fds[0]);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(out, stored.value_or(""));
  }
}

}  // namespace
}  // namespace keychain
