// Invisible mode: the request, its persistence, the last status record and
// the announcements of every change.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "exclusion/capture_status.h"
#include "halcyra/common/poisonable.h"
#include "platform/emitter.h"
#include "platform/event_loop.h"
#include "platform/paths.h"

namespace exclusion {

// How long a caller off the loop thread waits for a freshly computed record.
inline constexpr std::chrono::milliseconds kMainThreadWait{3000};
// The verifier's period while invisible mode is requested.
inline constexpr std::chrono::milliseconds kVerifyInterval{2000};
inline constexpr const char* kVerifierThreadName = "capture-verifier";

class CaptureExclusion : public std::enable_shared_from_this<CaptureExclusion> {
 public:
  CaptureExclusion(platform::EventLoop& loop, platform::Emitter& emitter, platform::Paths& paths)
      : loop_(loop), emitter_(emitter), paths_(paths) {}
  ~CaptureExclusion();
  CaptureExclusion(const CaptureExclusion&) = delete;
  CaptureExclusion& operator=(const CaptureExclusion&) = delete;

  // EXCLUSION_REQUESTED.
  bool requested() const { return requested_.load(); }

  // Restores the request from "capture.json" (once, at start-up).
  void load_requested();
  // Computes the record, stores it and announces it if it changed. Loop thread only.
  CaptureStatus apply_all_on_main();
  // apply_all_on_main on the loop thread, waiting at most kMainThreadWait;
  // the last record when the loop does not answer in time.
  CaptureStatus apply_all_and_wait();
  // Schedules apply_all_on_main on the loop thread and returns at once.
  void reapply();
  // Records and persists the request, then answers as apply_all_and_wait.
  CaptureStatus set_requested(bool enabled);
  // A copy of the last record; the all-empty record if its lock is poisoned.
  CaptureStatus current_status() const;
  // Starts the "capture-verifier" thread; a second call does nothing.
  void start_verifier();

 private:
  void verify_loop(std::stop_token stop);

  platform::EventLoop& loop_;
  platform::Emitter& emitter_;
  platform::Paths& paths_;
  std::atomic<bool> requested_{false};
  std::mutex persist_mutex_;
  mutable common::Poisonable<CaptureStatus> last_status_;

  std::mutex verifier_mutex_;
  std::condition_variable_any verifier_wake_;
  std::jthread verifier_;
};

}  // namespace exclusion
