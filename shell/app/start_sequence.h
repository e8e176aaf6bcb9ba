// The start sequence that runs once the event loop is ready.
#pragma once

#include <functional>

#include "platform/window.h"

namespace app {

// Steps owned by other modules. An unset step is skipped; a step that throws
// is ignored and the next one runs.
struct StartSteps {
  std::function<void()> start_supervisor;         // audio-service supervisor thread
  std::function<void()> register_shortcuts;       // global shortcuts and the hotkey report
  std::function<void()> load_capture_preference;  // restores invisible mode
  std::function<void()> apply_capture_exclusion;  // on the loop thread, result discarded
  std::function<void()> start_capture_verifier;   // "capture-verifier" thread
};

// Runs on the event-loop thread. Always succeeds.
void setup(platform::WindowRegistry& windows, const StartSteps& steps);

}  // namespace app
