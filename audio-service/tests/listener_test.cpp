// The accept loop under pressure: out of file descriptors, too many sessions;
// and the log kept within its size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "halcyra/common/log.h"
#include "io/listener.h"
#include "io/log_file_bound.h"
#include "support/io_thread.h"

namespace audio_service {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

using testing::IoThread;

// Polls every 10 ms and checks once more after the deadline, so a condition that became true
// during the last sleep still counts.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Standard error into a file for the length of a test.
class StderrFile {
 public:
  explicit StderrFile(std::filesystem::path path) : path_(std::move(path)) {
    // The file is opened for appending, so lines left by an earlier run with the same process id
    // would be counted along with the new ones.
    std::filesystem::remove(path_);
    std::filesystem::remove(previous_log_path(path_));
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrFile() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  // A file that does not exist reads as an empty string.
  std::string text(const std::filesystem::path& which) const {
    std::ifstream in(which);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::filesystem::path temp_file(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()) + ".log");
}

TEST(Listener, OutOfFileDescriptorsBacksOffLogsOnceAndRecovers) {
  StderrFile log(temp_file("listener-emfile"));
  IoThread io;
  std::atomic<int> accepted = 0;
  std::vector<Listener::Slot> slots;
  std::mutex slots_mutex;
  Listener listener(io.io, 0, [&](tcp::socket, Listener::Slot slot) {
    std::lock_guard lock(slots_mutex);
    // The slot is kept, since dropping it would end the session in the listener's count.
    slots.push_back(std::move(slot));
    ++accepted;
  });
  io.run([&] { listener.start(); });

  // The client's socket exists before the limit drops; the accept then has no descriptor to use.
  tcp::socket client(io.io);
  // Opening now takes the descriptor before the limit falls; connect would otherwise have to
  // create the socket itself and fail.
  client.open(tcp::v4());
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  // The limit is one more than the highest descriptor allowed. A new socket gets the lowest free
  // number, so if the client has 12, then 0 to 12 are in use and a limit of 13 leaves none for the
  // accept.
  low.rlim_cur = static_cast<rlim_t>(client.native_handle() + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // This succeeds without an accept, because the kernel completes the connection and keeps it in
  // the listen queue.
  client.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), listener.port()));
  // Long enough for accepts to fail over and over; a loop that did not back off and log once would
  // fill the log in this time.
  std::this_thread::sleep_for(700ms);
  // The limit goes back up before the checks, which need a free descriptor themselves to open the
  // log file.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_TRUE(eventually([&] { return accepted == 1; })) << "the waiting connection was never taken";
  const std::string text = log.text(log.path());
  EXPECT_EQ(count(text, "accept failed"), 1u) << text.substr(0, 2000);
  EXPECT_EQ(count(text, "accepting again"), 1u) << text.substr(0, 2000);
}

TEST(Listener, SessionsOverTheCapAreTurnedAwayUntilOneEnds) {
  IoThread io;
  std::vector<Listener::Slot> slots;
  std::vector<tcp::socket> sessions;  // touched only on the io thread
  std::mutex slots_mutex;
  Listener listener(
      io.io, 0,
      [&](tcp::socket socket, Listener::Slot slot) {
        std::lock_guard lock(slots_mutex);
        slots.push_back(std::move(slot));
        sessions.push_back(std::move(socket));
      },
      2);
  io.run([&] { listener.start(); });
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), listener.port());
  // Never run: the client sockets use blocking calls only.
  asio::io_context client_io;
  auto connect = [&] {
    auto socket = std::make_unique<tcp::socket>(client_io);
    socket->connect(at);
    return socket;
  };
  auto closed_by_server = [](tcp::socket& socket) {
    char byte;
    boost::system::error_code ec;
    socket.non_blocking(false);
    ::timeval wait{1, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    socket.read_some(asio::buffer(&byte, 1), ec);
    // A closed connection shows up as end of file or as a reset, depending on how the server's end
    // went away, so both count.
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  };
  auto one = connect();
  auto two = connect();
  // connect returns before the server has accepted, so the count has to reach the cap of 2 before
  // the third client tries.
  ASSERT_TRUE(eventually([&] { return listener.open_sessions() == 2; }));
  auto three = connect();
  EXPECT_TRUE(closed_by_server(*three)) << "a third session was let in";
  io.run([&] {
    std::lock_guard lock(slots_mutex);
    // Only the slot is released while its socket stays in sessions, which shows that the cap
    // counts slots and not open sockets.
    slots.pop_back();
  });
  EXPECT_EQ(listener.open_sessions(), 1u);
  auto four = connect();
  EXPECT_TRUE(eventually([&] { return listener.open_sessions() == 2; })) << "a freed slot was not reused";
  // Slots and sockets are dropped on the io thread, where they were handed over, and before the
  // listener is destroyed.
  io.run([&] {
    std::lock_guard lock(slots_mutex);
    slots.clear();
    sessions.clear();
  });
}

TEST(LogFileBound, AFullLogIsRotatedAndWritingGoesOnInAFreshFile) {
  StderrFile log(temp_file("audio-service"));
  common::log::info("test", std::string(600, 'a'));
  // One line of 600 characters plus its prefix stays under 1000; the second brings the file to
  // over 1200 and so past the limit.
  EXPECT_FALSE(bound_stderr_log(1000)) << "under the limit nothing happens";
  common::log::info("test", std::string(600, 'b'));
  EXPECT_TRUE(bound_stderr_log(1000));
  common::log::info("test", "after the rotation");
  // The line that went over the limit is kept whole in the previous file, not cut or lost.
  EXPECT_EQ(count(log.text(previous_log_path(log.path())), std::string(600, 'b')), 1u);
  const std::string fresh = log.text(log.path());
  // The logger still writes to descriptor 2, so finding this line here shows that the descriptor
  // was moved to the new file and does not still point at the renamed one.
  EXPECT_NE(fresh.find("after the rotation"), std::string::npos);
  EXPECT_LT(fresh.size(), 1000u);
  EXPECT_EQ(previous_log_path("/x/audio-service.log"), std::filesystem::path("/x/audio-service.1.log"));
}

}  // namespace
}  // namespace audio_service
