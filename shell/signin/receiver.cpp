#include "signin/receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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

void set_timeouts(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away; nothing to tell it
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Closing with unread input makes the kernel reset the connection, which can
// destroy the answer before the client reads it; so stop sending, discard a
// bounded amount of what is left, and then close.
void finish(UniqueFd connection) {
  ::shutdown(connection.get(), SHUT_WR);
  set_timeouts(connection.get(), std::chrono::milliseconds(200));
  char discard[4096];
  size_t total = 0;
  while (total < 64 * 1024) {
    ssize_t n = ::recv(connection.get(), discard, sizeof discard, 0);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
}

void serve(UniqueFd connection, uint16_t port, PayloadChannel::Sender& payloads) {
  set_timeouts(connection.get(), kConnectionTimeout);
  RequestOutcome outcome = handle_request(read_request(connection.get()), port);
  if (outcome.payload) payloads.send(std::move(*outcome.payload));  // nobody waiting any more: dropped
  write_all(connection.get(), outcome.response);
  finish(std::move(connection));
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

std::string read_request(int connection) {
  std::string bytes;
  char buffer[kMaxRequestBytes];
  while (bytes.size() < kMaxRequestBytes) {
    ssize_t n = ::recv(connection, buffer, kMaxRequestBytes - bytes.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a failed read adds nothing
    bytes.append(buffer, static_cast<size_t>(n));
    if (request_complete(bytes)) break;
  }
  return bytes;
}

void run_receiver(Listener listener, PayloadChannel::Sender payloads, StopChannel::Receiver stop) {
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
    serve(UniqueFd(fd), listener.port, payloads);
  }
}

}  // namespace signin
