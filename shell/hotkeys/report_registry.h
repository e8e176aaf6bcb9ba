// The process-wide list of registration outcomes. It is empty until
// registration finishes and then replaced as a whole. A change that fails
// half-way poisons the lock; from then on readers get an empty list.
#pragma once

#include <vector>

#include "halcyra/common/log.h"
#include "halcyra/common/poisonable.h"
#include "hotkeys/hotkey_report.h"

namespace hotkeys {

class ReportRegistry {
 public:
  // Runs `change` on the list under the lock. If it throws, the lock is
  // poisoned and the exception passes on. Returns false, without running
  // `change`, once the lock is poisoned.
  template <typename Change>
  bool update(Change&& change) {
    try {
      list_.with([&](std::vector<HotkeyReport>& list) { change(list); });
      return true;
    } catch (const common::PoisonedLock&) {
      common::log::warning("hotkeys",
                           "the shortcut report is unusable after an earlier failure; this change is dropped");
      return false;
    }
  }

  bool replace(std::vector<HotkeyReport> reports) {
    return update([&](std::vector<HotkeyReport>& list) { list = std::move(reports); });
  }

  // A copy of the list; empty when the lock is poisoned.
  std::vector<HotkeyReport> reports() const {
    return list_.try_with([](std::vector<HotkeyReport>& list) { return list; }).value_or(std::vector<HotkeyReport>{});
  }

 private:
  mutable common::Poisonable<std::vector<HotkeyReport>> list_;
};

// The one registry of the process, created on first use.
ReportRegistry& report();

}  // namespace hotkeys
