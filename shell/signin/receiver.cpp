#include "signin/receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "signin/request.h"

namespace signin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

[[noreturn]] void throw_system_error() { throw std::system_error(errno, std::system_category()); }

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool ready_before(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int n = ::poll(&entry, 1, remaining_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!ready_before(fd, POLLOUT, deadline)) return;  // it stopped reading
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away; nothing to tell it
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Closing with unread input makes the kernel reset the connection, which can
// destroy the answer before the client reads it; so stop sending, discard a
// bounded amount of what is left, for at most 200 ms and never past the
// connection's deadline, and then close.
void finish(UniqueFd connection, Clock::time_point deadline) {
  ::shutdown(connection.get(), SHUT_WR);
  deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(200));
  char discard[4096];
  size_t total = 0;
  while (total < 64 * 1024 && ready_before(connection.get(), POLLIN, deadline)) {
    ssize_t n = ::recv(connection.get(), discard, sizeof discard, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
}

void serve(UniqueFd connection, const ReceiverIdentity& receiver, PayloadChannel::Sender& payloads) {
  const Clock::time_point deadline = Clock::now() + kConnectionDeadline;
  RequestOutcome outcome = handle_request(read_request(connection.get(), deadline), receiver);
  if (outcome.payload) payloads.send(std::move(*outcome.payload));  // nobody waiting any more: dropped
  write_all(connection.get(), outcome.response, deadline);
  finish(std::move(connection), deadline);
}

}  // namespace

Listener bind_loopback() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw_system_error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw_system_error();
  if (::listen(fd.get(), SOMAXCONN) != 0) throw_system_error();
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) throw_system_error();
  return Listener{std::move(fd), ntohs(address.sin_port)};
}

std::string read_request(int connection, Clock::time_point deadline) {
  std::string bytes;
  char buffer[kMaxRequestBytes];
  while (bytes.size() < kMaxRequestBytes) {
    if (!ready_before(connection, POLLIN, deadline)) break;  // what came in time is the request
    ssize_t n = ::recv(connection, buffer, kMaxRequestBytes - bytes.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;  // a failed read adds nothing
    bytes.append(buffer, static_cast<size_t>(n));
    if (request_complete(bytes)) break;
  }
  return bytes;
}

void run_receiver(Listener listener, std::string state, PayloadChannel::Sender payloads, StopChannel::Receiver stop) {
  const ReceiverIdentity receiver{listener.port, std::move(state)};
  int flags = ::fcntl(listener.socket.get(), F_GETFL);
  if (flags >= 0) ::fcntl(listener.socket.get(), F_SETFL, flags | O_NONBLOCK);
  for (;;) {
    if (stop.try_receive()) break;
    int fd = ::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        std::this_thread::sleep_for(kPollInterval);
        continue;
      }
      if (errno == ECONNABORTED) continue;  // the client gave up before we took it
      break;
    }
    serve(UniqueFd(fd), receiver, payloads);
  }
}

}  // namespace signin
