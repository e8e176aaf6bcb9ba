// Runs one capture through run_capture, as the helper would, so the capture
// can be tested on its own. Usage:
//   capture_audio_driver system|mic
//       captures until the parent process goes away (then exits 0);
//   capture_audio_driver --orphan PIDFILE PROGRAM ARGS...
//       starts PROGRAM with our standard error and its standard output on a
//       pipe only we read (as the audio service does), writes its pid to
//       PIDFILE and reads forever, so a test can kill this process and both
//       break PROGRAM's output and orphan it.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/audio/capture.h"
#include "halcyra/common/atomic_file.h"
#include "halcyra/common/process.h"

namespace {

int orphan(const std::string& pid_file, std::vector<std::string> argv) {
  common::SpawnOptions options;
  options.argv = std::move(argv);
  options.out = common::Stdio::pipe();
  common::Child child = common::spawn(options);
  common::write_file_atomically(pid_file, std::to_string(child.pid()));
  char buffer[65536];
  for (;;) {
    if (::read(child.stdout_fd(), buffer, sizeof buffer) <= 0) pause();
  }
}

int run_until_orphaned(capture::audio::Source source) {
  std::signal(SIGPIPE, SIG_IGN);
  // Stops the capture through its stop token when our parent goes away.
  const pid_t parent = getppid();
  std::stop_source capture_stop;
  std::jthread parent_watch([parent, capture_stop](std::stop_token own_stop) mutable {
    while (!own_stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (getppid() != parent) {
        capture_stop.request_stop();
        return;
      }
    }
  });
  return capture::audio::run_capture(source, STDOUT_FILENO, std::cerr, capture_stop.get_token());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "--orphan") {
    return orphan(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (args.size() == 1 && (args[0] == "system" || args[0] == "mic")) {
    return run_until_orphaned(args[0] == "system" ? capture::audio::Source::system : capture::audio::Source::mic);
  }
  std::cerr << "usage: capture_audio_driver system|mic | --orphan PIDFILE PROGRAM ARGS...\n";
  return 64;
}
