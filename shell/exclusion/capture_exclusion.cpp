#include "exclusion/capture_exclusion.h"

#include <pthread.h>

#include <exception>
#include <future>
#include <string>
#include <system_error>

#include "exclusion/preference.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"
#include "halcyra/common/thread_name.h"

namespace exclusion {
namespace {
constexpr std::string_view kComponent = "capture";
}  // namespace

CaptureExclusion::~CaptureExclusion() {
  if (!verifier_.joinable()) return;
  verifier_.request_stop();
  verifier_wake_.notify_all();
  // The verifier itself may drop the last reference; it then ends on its own.
  if (verifier_.get_id() == std::this_thread::get_id()) {
    verifier_.detach();
  } else {
    verifier_.join();
  }
}

void CaptureExclusion::load_requested() {
  bool requested = false;
  // No data folder: nothing was ever saved, invisible mode stays off.
  common::best_effort(kComponent, "reading the capture preference",
                      [&] { requested = read_preference(paths_.app_data_dir() / kPreferenceFile); });
  requested_.store(requested);
}

CaptureStatus CaptureExclusion::apply_all_on_main() {
  CaptureStatus status = status_for(requested_.load());
  bool changed = true;
  try {
    changed = last_status_.with([&](CaptureStatus& last) {
      bool differs = !(last == status);
      last = status;
      return differs;
    });
  } catch (const std::exception& error) {
    // A poisoned record cannot be compared; announcing again is harmless.
    common::log::warning(
        kComponent,
        std::string("comparing with the last capture status failed, announcing it anyway: ") + error.what());
  }
  // Nobody may hear it; the record is still stored and returned.
  if (changed)
    common::best_effort(kComponent, "sending the capture status",
                        [&] { emitter_.emit(kStatusEvent, to_json(status)); });
  return status;
}

CaptureStatus CaptureExclusion::apply_all_and_wait() {
  if (loop_.on_loop_thread()) return apply_all_on_main();
  auto answer = std::make_shared<std::promise<CaptureStatus>>();
  auto future = answer->get_future();
  auto self = shared_from_this();
  bool posted = false;
  try {
    posted = loop_.post([self, answer] {
      try {
        answer->set_value(self->apply_all_on_main());
      } catch (...) {
        answer->set_exception(std::current_exception());
      }
    });
  } catch (const std::exception& error) {
    common::log::warning(kComponent, std::string("could not reach the main thread: ") + error.what());
    posted = false;
  }
  if (!posted) return current_status();
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) {
    common::log::warning(kComponent,
                         "the main thread did not apply capture exclusion in time; answering the last status");
    return current_status();
  }
  try {
    return future.get();
  } catch (const std::exception& error) {
    common::log::warning(kComponent,
                         std::string("applying capture exclusion failed; answering the last status: ") + error.what());
    return current_status();
  }
}

void CaptureExclusion::reapply() {
  auto self = weak_from_this().lock();
  if (!self) return;  // being torn down
  // A loop that is gone has no windows to re-check.
  common::best_effort(kComponent, "re-applying capture exclusion",
                      [&] { loop_.post([self] { self->apply_all_on_main(); }); });
}

CaptureStatus CaptureExclusion::set_requested(bool enabled) {
  {
    // Two quick toggles must leave the file saying what the flag says.
    std::lock_guard lock(persist_mutex_);
    requested_.store(enabled);
    // The request still holds for this run.
    common::best_effort(kComponent, "saving the capture preference",
                        [&] { write_preference(paths_.app_data_dir() / kPreferenceFile, enabled); });
  }
  return apply_all_and_wait();
}

CaptureStatus CaptureExclusion::current_status() const {
  try {
    return last_status_.with([](CaptureStatus& last) { return last; });
  } catch (const std::exception& error) {
    common::log::warning(kComponent,
                         std::string("the last capture status is unreadable; answering the default: ") + error.what());
    return CaptureStatus{};
  }
}

void CaptureExclusion::start_verifier() {
  if (verifier_.joinable()) return;
  // Without the verifier the record is still computed on every change.
  common::best_effort(kComponent, "starting the capture verifier",
                      [&] { verifier_ = std::jthread([this](std::stop_token stop) { verify_loop(stop); }); });
}

void CaptureExclusion::verify_loop(std::stop_token stop) {
  // Linux keeps 15 bytes of a thread name; tools show "capture-verifie".
  common::name_this_thread(kVerifierThreadName);
  for (;;) {
    {
      std::unique_lock lock(verifier_mutex_);
      if (verifier_wake_.wait_for(lock, stop, kVerifyInterval, [] { return false; }) || stop.stop_requested()) return;
    }
    if (requested_.load()) reapply();
    // reapply may have dropped the last reference to this object.
    if (stop.stop_requested()) return;
  }
}

}  // namespace exclusion
