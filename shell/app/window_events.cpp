/*
 * Maps window events to hooks and messages. The result is true only for a close request on the
 * main window, which is passed on as an event instead of ending the program here.
 */
#include "app/window_events.h"

#include <exception>

#include "app/identity.h"
#include "halcyra/common/best_effort.h"

namespace app {

bool on_window_event(const std::string& label, WindowEvent event, platform::Emitter& emitter,
                     const WindowEventHooks& hooks) {
  switch (event) {
    case WindowEvent::resized:
    case WindowEvent::moved:
    case WindowEvent::scale_factor_changed:
    case WindowEvent::theme_changed:
      // Hooks may be unset, and calling an empty std::function throws, so each is tested first.
      if (hooks.exclusion_requested && hooks.exclusion_requested() && hooks.reapply_exclusion) {
        hooks.reapply_exclusion();
      }
      return false;
    case WindowEvent::close_requested:
      if (label != kMainWindowLabel) return false;
      common::best_effort("window", "sending halcyra-close-requested",
                          [&] { emitter.emit("halcyra-close-requested", nullptr); });
      // Holds even when the emit failed, since best_effort's result is not used.
      return true;
    case WindowEvent::destroyed:
      if (label == kMainWindowLabel && hooks.shutdown_and_exit) hooks.shutdown_and_exit();
      return false;
    case WindowEvent::focused:
    case WindowEvent::file_drop:
      return false;
  }
  return false;
}

}  // namespace app
