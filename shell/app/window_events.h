// What the shell does with the window events the platform reports.
#pragma once

#include <functional>
#include <string>

#include "platform/emitter.h"

namespace app {

enum class WindowEvent {
  resized,
  moved,
  scale_factor_changed,
  theme_changed,
  close_requested,
  destroyed,
  focused,
  file_drop,
};

struct WindowEventHooks {
  std::function<bool()> exclusion_requested;  // invisible mode preference
  std::function<void()> reapply_exclusion;    // schedules re-application on the loop thread
  std::function<void()> shutdown_and_exit;    // never returns in the real program
};

// Returns true when the platform must cancel the event's default action
// (a close request on "main").
bool on_window_event(const std::string& label, WindowEvent event, platform::Emitter& emitter,
                     const WindowEventHooks& hooks);

}  // namespace app
