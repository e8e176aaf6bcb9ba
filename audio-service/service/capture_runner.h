// The capture helper for one source, kept running while it is wanted: started
// again at once after a device change, after a back-off when it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/speech_link.h"
#include "halcyra/common/backoff.h"
#include "io/capture_process.h"

namespace audio_service {

class CaptureRunner {
 public:
  // A helper that fails is started again after 0.5 s, doubling to 30 s.
  static constexpr Ms first_restart{500};
  static constexpr Ms restart_ceiling{30000};

  // All run on the io_context thread, and only for the current run.
  struct Events {
    std::function<void(std::vector<float> samples, double first_sample_at)> on_samples;
    std::function<void(const std::string& device)> on_ready;
    std::function<void(const std::string& message)> on_failed;  // could not start, or ended
    std::function<void(const std::string& notice)> on_notice;   // for the UI's transcription log
    std::function<void()> on_stopped;                           // no more samples from this run
  };

  CaptureRunner(boost::asio::io_context& io, std::filesystem::path helper, std::string source, Events events);
  ~CaptureRunner();

  // Starts the helper when wanted and due, stops it when no longer wanted.
  void update(bool wanted, Ms now);
  void stop();
  // Reopens the device now (the UI saw the device list change).
  void reopen(bool wanted, Ms now);

  bool running() const { return process_ != nullptr; }
  bool ready() const { return ready_; }
  const std::string& source() const { return source_; }
  const std::string& device() const { return device_; }
  const std::string& start_error() const { return start_error_; }

 private:
  void start(Ms now);
  void failed(const std::string& message, Ms now);
  void on_line(std::uint64_t run, const std::string& line);
  void on_exit(std::uint64_t run, common::ExitStatus status);

  boost::asio::io_context& io_;
  std::filesystem::path helper_;
  std::string source_;
  Events events_;
  std::unique_ptr<CaptureProcess> process_;
  std::uint64_t run_ = 0;  // events of older runs are ignored
  bool ready_ = false;     // the helper said it captures
  std::string device_;     // from the helper's ready line
  std::string last_line_;  // the helper's last notice, for error reports
  std::string start_error_;
  Ms restart_at_{0};
  common::Backoff backoff_{first_restart, restart_ceiling};
};

}  // namespace audio_service
