// One run of the capture helper for one source ("system" or "mic"): samples
// from its standard output, status lines from its standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "halcyra/common/process.h"

namespace audio_service {

class CaptureProcess {
 public:
  struct Callbacks {
    // Called on the reader threads; keep them short (post elsewhere).
    std::function<void(std::vector<float> samples)> on_samples;
    std::function<void(std::string line)> on_line;
    std::function<void(common::ExitStatus status)> on_exit;  // after the last samples and lines
  };

  // Throws std::system_error when the helper cannot be started.
  CaptureProcess(const std::filesystem::path& helper, const std::string& source, Callbacks callbacks);
  ~CaptureProcess();
  CaptureProcess(const CaptureProcess&) = delete;
  CaptureProcess& operator=(const CaptureProcess&) = delete;

  // Ends the helper (TERM, then KILL after a second) and waits for the readers.
  void stop();

 private:
  void read_samples();
  void read_lines(int fd);
  void signal_child(int signal);

  Callbacks callbacks_;
  std::mutex child_mutex_;
  common::Child child_;
  bool reaped_ = false;
  std::atomic<bool> done_{false};
  int err_fd_ = -1;
  std::thread stderr_thread_;
  std::thread stdout_thread_;
};

}  // namespace audio_service
