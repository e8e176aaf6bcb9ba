/*
 * Runs a helper process and turns its two output pipes into callbacks, with one thread for each
 * pipe. The stdout thread also owns the ending: after end of file it reaps the child, joins the
 * stderr thread and reports the exit last. stop() only sends signals and waits for that thread, so
 * a helper that ends by itself and one that is stopped take the same path.
 */
#include "io/capture_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/pcm.h"

namespace audio_service {
namespace {
// A helper gets a second to end after TERM before it is killed.
constexpr int stop_polls = 50;
constexpr auto stop_poll_interval = std::chrono::milliseconds(20);
constexpr auto reap_poll_interval = std::chrono::milliseconds(10);
constexpr std::size_t sample_read_bytes = 8192;
constexpr std::size_t line_read_bytes = 1024;
constexpr std::size_t max_line_bytes = 8192;  // a runaway line without an end is dropped
}  // namespace

CaptureProcess::CaptureProcess(const std::filesystem::path& helper, const std::string& source, Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  common::SpawnOptions options;
  options.argv = {helper.string(), source};
  options.in = common::Stdio::null();
  options.out = common::Stdio::pipe();
  options.err = common::Stdio::pipe();
  child_ = common::spawn(options);
  err_fd_ = child_.stderr_fd();
  // Started before the stdout thread, which joins it and so must find it already running.
  stderr_thread_ = std::thread([this, fd = err_fd_] { read_lines(fd); });
  stdout_thread_ = std::thread([this] { read_samples(); });
}

CaptureProcess::~CaptureProcess() { stop(); }

void CaptureProcess::signal_child(int signal) {
  // Once the child is reaped its process id may belong to another process, so the check and the
  // kill share one lock with the reaping.
  std::lock_guard lock(child_mutex_);
  if (!reaped_) child_.kill(signal);
}

// Must not be called from a callback: it would wait for the very thread it runs on. A second call
// finds the thread joined and returns at once.
void CaptureProcess::stop() {
  if (!stdout_thread_.joinable()) return;
  signal_child(SIGTERM);
  // Up to 50 polls of 20 ms make the one second of grace; done_ ends the wait early.
  for (int i = 0; i < stop_polls && !done_; ++i) std::this_thread::sleep_for(stop_poll_interval);
  if (!done_) signal_child(SIGKILL);
  stdout_thread_.join();
}

void CaptureProcess::read_samples() {
  const int fd = child_.stdout_fd();
  F32Decoder decoder;
  std::vector<char> buffer(sample_read_bytes);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    auto samples = decoder.push(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)));
    if (!samples.empty() && callbacks_.on_samples) callbacks_.on_samples(std::move(samples));
  }
  common::ExitStatus status;
  // The lock is released between polls so that stop() can still send KILL to a helper that closed
  // its output but lives on.
  for (;;) {
    {
      std::lock_guard lock(child_mutex_);
      if (auto ended = child_.try_wait()) {
        status = *ended;
        reaped_ = true;
        break;
      }
    }
    std::this_thread::sleep_for(reap_poll_interval);
  }
  done_ = true;
  // Lines come before the exit so the caller sees the helper's last words.
  stderr_thread_.join();
  if (callbacks_.on_exit) callbacks_.on_exit(status);
}

void CaptureProcess::read_lines(int fd) {
  std::string pending;
  char buffer[line_read_bytes];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, eol + 1);
      if (callbacks_.on_line) callbacks_.on_line(std::move(line));
    }
    // Only an unfinished line is left here, so whole lines from the same read have already been
    // delivered.
    if (pending.size() > max_line_bytes) pending.clear();
  }
  // A last line without a newline is still reported.
  if (!pending.empty() && callbacks_.on_line) callbacks_.on_line(std::move(pending));
}

}  // namespace audio_service
