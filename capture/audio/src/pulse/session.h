// One connection to the sound server, driven by a plain (non-threaded) loop on
// the capture's own thread, so every callback runs where run_capture runs.
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <stdexcept>
#include <stop_token>
#include <string>

namespace capture::audio::pulse {

// The capture could not start; the helper exits with status 1 and this text.
class StartFailure : public std::runtime_error {
 public:
  explicit StartFailure(const std::string& text, int pulse_error = 0)
      : std::runtime_error(text), pulse_error_(pulse_error) {}
  int pulse_error() const { return pulse_error_; }

 private:
  int pulse_error_;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pa_context* context() const { return context_; }

  // Connects to the default server. Returns false when `stop` came first;
  // throws StartFailure with the server's description when it fails.
  bool connect(const std::stop_token& stop);

  // Runs the loop until `operation` is done (and releases it). Returns false
  // when `stop` came first; throws StartFailure when the connection fails.
  bool wait(pa_operation* operation, const std::stop_token& stop);

  // Blocks until at least one event was handled or wakeup() was called.
  void iterate();
  // Makes a blocked iterate() return; callable from any thread.
  void wakeup();

  bool connection_good() const;
  // The server's description of the last error on this connection.
  std::string last_error() const;
  int last_error_code() const;

 private:
  void throw_if_failed() const;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool connected_ = false;
};

}  // namespace capture::audio::pulse
