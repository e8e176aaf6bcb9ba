// The "system" and "mic" capture commands of the capture helper.
#pragma once

#include <iosfwd>
#include <stop_token>

namespace capture::audio {

enum class Source {
  system,  // what the computer plays: the monitor of the default output
  mic,     // the default input
};

// Captures `source` until it is interrupted or `stop` is requested, writing
// f32le 16 kHz mono samples to `stdout_fd` and the ready line, interruption
// lines and error text to `err`. Returns the helper's exit status:
//   0  stop was requested (the parent went away),
//   1  the capture could not start or its output failed; `err` holds the reason,
//   2  the capture was interrupted (stream stopped, default device or its
//      configuration changed); the caller may start it again.
// Runs entirely on the calling thread. It is also safe to _exit() from another
// thread at any moment: nothing is left to flush.
int run_capture(Source source, int stdout_fd, std::ostream& err, std::stop_token stop = {});

}  // namespace capture::audio
