/*
 * Drives a PulseAudio context from the thread that calls it: connect() and wait() turn the loop
 * through iterate() and look at the stop token and the connection state between turns. A failure
 * leaves as StartFailure with the server's text, a stop as a false return. Since iterate() blocks,
 * a stop request is noticed at the next event or after wakeup().
 */
#include "session.h"

#include <pulse/error.h>

namespace capture::audio::pulse {

Session::Session() {
  loop_ = pa_mainloop_new();
  if (loop_ == nullptr) throw StartFailure("Could not create the sound server loop.");
  context_ = pa_context_new(pa_mainloop_get_api(loop_), "HalcyraAI Capture");
  // A constructor that throws gets no destructor call, so the loop has to be freed here.
  if (context_ == nullptr) {
    pa_mainloop_free(loop_);
    throw StartFailure("Could not create a sound server connection.");
  }
}

Session::~Session() {
  if (connected_) pa_context_disconnect(context_);
  // The context works through the loop's API table, so it goes before the loop.
  pa_context_unref(context_);
  pa_mainloop_free(loop_);
}

bool Session::connect(const std::stop_token& stop) {
  const auto failed = [this] {
    return StartFailure("Could not connect to the sound server: " + last_error(), last_error_code());
  };
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) throw failed();
  // Set before the handshake ends, so the destructor also disconnects a half-made connection after
  // a stop or a failure.
  connected_ = true;
  while (!stop.stop_requested()) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) throw failed();
    iterate();
  }
  return false;
}

bool Session::wait(pa_operation* operation, const std::stop_token& stop) {
  // The request calls of libpulse return null when they fail and leave the reason in the context.
  if (operation == nullptr) throw StartFailure(last_error(), last_error_code());
  bool done = false;
  while (!stop.stop_requested()) {
    if (pa_operation_get_state(operation) != PA_OPERATION_RUNNING) {
      done = true;
      break;
    }
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) break;
    iterate();
  }
  // A query given up on must not call back into a caller that has moved on.
  if (!done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!done && !stop.stop_requested()) throw_if_failed();
  return done;
}

void Session::iterate() {
  int ignored = 0;
  if (pa_mainloop_iterate(loop_, 1, &ignored) < 0) {
    throw StartFailure("The sound server loop stopped.");
  }
}

void Session::wakeup() { pa_mainloop_wakeup(loop_); }

bool Session::connection_good() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

std::string Session::last_error() const { return pa_strerror(last_error_code()); }

int Session::last_error_code() const { return pa_context_errno(context_); }

void Session::throw_if_failed() const {
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
    throw StartFailure(last_error(), last_error_code());
  }
}

}  // namespace capture::audio::pulse
