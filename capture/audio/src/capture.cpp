#include "capture/audio/capture.h"

#include <pulse/error.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>

#include "capture_lines.h"
#include "pulse/devices.h"
#include "pulse/recorder.h"
#include "pulse/session.h"

namespace capture::audio {
namespace {

constexpr const char* mic_access_denied =
    "Microphone access denied. Enable HalcyraAI in System Settings > Privacy & Security > Microphone.";

// How long a capture whose reader went away waits for its parent to be gone
// too: the parent's end closes the pipe a moment before the parent watch
// notices it (at most a second), and that end is a clean one.
constexpr std::chrono::milliseconds kParentLossGrace{2500};

// True when `stop` came within the grace period. The helper's parent watch
// ends the process itself meanwhile when the parent is gone.
bool stopped_within_grace(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  return woken.wait_for(lock, stop, kParentLossGrace, [] { return false; }) || stop.stop_requested();
}

int capture_until_done(Source source, int stdout_fd, std::ostream& err, const std::stop_token& stop) {
  pulse::Session session;
  // Declared after the session, so it is gone before the session is.
  std::stop_callback wake(stop, [&session] { session.wakeup(); });
  if (!session.connect(stop)) return 0;
  auto device = pulse::find_capture_device(session, source, stop);
  if (!device) return 0;

  pulse::Recorder recorder(session, source, *device, stdout_fd, err);
  if (!recorder.start(stop)) return 0;
  while (!recorder.outcome() && !stop.stop_requested()) {
    session.iterate();
    if (!recorder.outcome() && !session.connection_good()) {
      // The server went away without failing the stream first.
      err << failed_line(source, session.last_error()) << '\n' << std::flush;
      return 2;
    }
  }
  if (const auto& outcome = recorder.outcome()) {
    if (outcome->reader_gone && stopped_within_grace(stop)) return 0;
    err << outcome->line << '\n' << std::flush;
    return outcome->status;
  }
  return 0;
}

}  // namespace

int run_capture(Source source, int stdout_fd, std::ostream& err, std::stop_token stop) {
  try {
    return capture_until_done(source, stdout_fd, err, stop);
  } catch (const pulse::StartFailure& failure) {
    if (source == Source::mic && failure.pulse_error() == PA_ERR_ACCESS) {
      err << mic_access_denied << '\n' << std::flush;
    } else {
      err << failure.what() << '\n' << std::flush;
    }
    return 1;
  }
}

}  // namespace capture::audio
