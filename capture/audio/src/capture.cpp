#include "capture/audio/capture.h"

#include <pulse/error.h>

#include <ostream>

#include "capture_lines.h"
#include "pulse/devices.h"
#include "pulse/recorder.h"
#include "pulse/session.h"

namespace capture::audio {
namespace {

constexpr const char* mic_access_denied =
    "Microphone access denied. Enable HalcyraAI in System Settings > Privacy & Security > Microphone.";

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
      err << stopped_line(session.last_error()) << '\n' << std::flush;
      return 2;
    }
  }
  if (const auto& outcome = recorder.outcome()) {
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
