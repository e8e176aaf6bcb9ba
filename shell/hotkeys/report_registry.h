// The process-wide list of registration outcomes. It is empty until
// registration finishes and then replaced as a whole. A change that fails
// half-way poisons the lock; from then on readers get an empty list.
#pragma once

#include <mutex>
#include <vector>

#include "hotkeys/hotkey_report.h"

namespace hotkeys {

class ReportRegistry {
 public:
  // Runs `change` on the list under the lock. If it throws, the lock is
  // poisoned and the exception passes on. Returns false, without running
  // `change`, once the lock is poisoned.
  template <typename Change>
  bool update(Change&& change) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      change(reports_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

  bool replace(std::vector<HotkeyReport> reports) {
    return update([&](std::vector<HotkeyReport>& list) { list = std::move(reports); });
  }

  // A copy of the list; empty when the lock is poisoned.
  std::vector<HotkeyReport> reports() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return {};
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::vector<HotkeyReport> reports_;
};

// The one registry of the process, created on first use.
ReportRegistry& report();

}  // namespace hotkeys
