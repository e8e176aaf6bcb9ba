/*
 * Owns the helper process for one source and turns its output into events on the io_context
 * thread. update() is called repeatedly and starts or stops the process to match what is wanted.
 * Each start gets a new run number that its callbacks carry, and a posted event whose number is no
 * longer current is dropped. Failures set a time before which update() will not start the helper
 * again.
 */
#include "service/capture_runner.h"

#include <chrono>

#include <boost/asio/post.hpp>

#include "core/helper_output.h"
#include "core/pcm.h"
#include "halcyra/common/log.h"

namespace audio_service {
namespace {

constexpr const char* component = "capture";

double epoch_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

Ms steady_now() { return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()); }

}  // namespace

CaptureRunner::CaptureRunner(boost::asio::io_context& io, std::filesystem::path helper, std::string source,
                             Events events)
    : io_(io), helper_(std::move(helper)), source_(std::move(source)), events_(std::move(events)) {}

CaptureRunner::~CaptureRunner() { stop(); }

void CaptureRunner::update(bool wanted, Ms now) {
  // The restart time holds back starting, never stopping. When the process already matches what is
  // wanted, the call does nothing.
  if (wanted && !process_ && now >= restart_at_) start(now);
  if (!wanted && process_) stop();
}

void CaptureRunner::reopen(bool wanted, Ms now) {
  const bool had = process_ != nullptr;
  stop();
  // Forgets earlier failures, so update() below starts at once instead of waiting out a back-off.
  backoff_.reset();
  restart_at_ = Ms(0);
  if (had || wanted) update(true, now);
}

void CaptureRunner::start(Ms now) {
  const std::uint64_t run = ++run_;
  ready_ = false;
  last_line_.clear();
  CaptureProcess::Callbacks callbacks;
  // These callbacks do not touch the runner's state directly: they post to io_, and the run number
  // is compared there, where run_ changes.
  callbacks.on_samples = [this, run](std::vector<float> samples) {
    // Read as soon as written, so the last sample was heard about now.
    const double first_sample_at = epoch_seconds() - static_cast<double>(samples.size()) / sample_rate;
    boost::asio::post(io_, [this, run, first_sample_at, samples = std::move(samples)]() mutable {
      if (run == run_ && events_.on_samples) events_.on_samples(std::move(samples), first_sample_at);
    });
  };
  callbacks.on_line = [this, run](std::string line) {
    boost::asio::post(io_, [this, run, line = std::move(line)] { on_line(run, line); });
  };
  callbacks.on_exit = [this, run](common::ExitStatus status) {
    boost::asio::post(io_, [this, run, status] { on_exit(run, status); });
  };
  try {
    process_ = std::make_unique<CaptureProcess>(helper_, source_, std::move(callbacks));
    common::log::info(component, "started capture helper for " + source_);
  } catch (const std::exception& e) {
    failed("Could not start the macOS helper: " + std::string(e.what()), now);
  }
}

void CaptureRunner::stop() {
  if (!process_) return;
  ++run_;  // whatever the old run still posts is ignored
  // Moved out first, so running() is already false when on_stopped is called.
  auto process = std::move(process_);
  process->stop();
  ready_ = false;
  if (events_.on_stopped) events_.on_stopped();
  common::log::info(component, "stopped capture helper for " + source_);
}

void CaptureRunner::failed(const std::string& message, Ms now) {
  start_error_ = message;
  common::log::warning(component, source_ + ": " + message);
  // With now at 10000 and a delay of 500, update() waits until 10500. The delays grow until a
  // ready line or reopen() resets them.
  restart_at_ = now + backoff_.next();
  if (events_.on_failed) events_.on_failed(message);
}

void CaptureRunner::on_line(std::uint64_t run, const std::string& line) {
  if (run != run_) return;
  if (auto device = ready_device(line)) {
    ready_ = true;
    device_ = *device;
    start_error_.clear();
    backoff_.reset();
    common::log::info(component, source_ + " capture ready");
    if (events_.on_ready) events_.on_ready(device_);
    return;
  }
  if (!line.empty()) {
    // Kept until the next start, as on_exit() may need it to explain the end.
    last_line_ = line;
    common::log::info(component, source_ + " helper: " + line);
  }
}

void CaptureRunner::on_exit(std::uint64_t run, common::ExitStatus status) {
  if (run != run_) return;
  auto finished = std::move(process_);
  if (finished) finished->stop();  // joins the reader threads; the process is already reaped
  ready_ = false;
  if (events_.on_stopped) events_.on_stopped();
  const std::string how = describe_exit(status.exited, status.code, status.signal);
  if (status.exited && status.code == helper_exit_interrupted) {
    // The device changed: open the new one straight away.
    common::log::info(component, source_ + " helper interrupted (" + how + "), restarting");
    if (events_.on_notice) events_.on_notice("Audio device changed; reopening " + source_ + " capture");
    // Makes the next update() start the helper if it is still wanted. This path skips failed(), so
    // no error is recorded and the back-off does not grow.
    restart_at_ = steady_now();
    return;
  }
  // The helper's own last words say more than an exit status, which is used when it printed
  // nothing.
  const std::string message = last_line_.empty() ? "The capture helper ended (" + how + ")." : last_line_;
  common::log::warning(component, source_ + " helper ended (" + how + ")");
  failed(message, steady_now());
}

}  // namespace audio_service
