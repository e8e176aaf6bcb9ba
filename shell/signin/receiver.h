// The sign-in receiver's socket side: the loopback listener and the thread
// that serves the completion page and collects result posts.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "signin/channel.h"
#include "signin/oauth_payload.h"
#include "signin/request.h"

namespace signin {

inline constexpr std::chrono::milliseconds kPollInterval{40};
// One connection is served whole (read, answer, close) within this time,
// however slowly it sends: a browser's speculative pre-connect that sends
// nothing, or a client trickling a byte at a time, must not hold up the
// receiver, nor a stop, for longer.
inline constexpr std::chrono::milliseconds kConnectionDeadline{3000};

struct StopMessage {};
using PayloadChannel = Channel<OAuthPayload>;
using StopChannel = Channel<StopMessage>;

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

struct Listener {
  UniqueFd socket;
  uint16_t port = 0;
};

// A TCP listener on 127.0.0.1 with a port the system picks. Throws
// std::system_error carrying the system's text.
Listener bind_loopback();

// The receiver thread's body: accepts without blocking, polling every 40 ms,
// until a stop message arrives or accepting fails; then closes the listener.
// Results reach `payloads` only with `state`.
void run_receiver(Listener listener, std::string state, PayloadChannel::Sender payloads, StopChannel::Receiver stop);

// Reads one request: at most 8192 bytes, ending early once it is complete or
// when `deadline` passes.
std::string read_request(int connection, std::chrono::steady_clock::time_point deadline);

}  // namespace signin
