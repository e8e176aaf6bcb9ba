// Keeps the overlay out of a desktop screenshot where the desktop cannot
// leave one window out (a Wayland desktop's Screenshot portal): the window is
// hidden for the capture and shown again afterwards.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/event_loop.h"
#include "platform/window.h"

namespace capture_helper {

class OverlayVeil {
 public:
  // `settle`: how long the compositor gets to draw the desktop without the window.
  OverlayVeil(platform::EventLoop& loop, platform::WindowRegistry& windows,
              std::chrono::milliseconds settle = std::chrono::milliseconds(300))
      : loop_(loop), windows_(windows), settle_(settle) {}

  // Runs `capture` with the main window hidden (if it was shown) and shows it
  // again afterwards, also when the capture fails. Called off the event-loop thread.
  std::string around(const std::function<std::string()>& capture);

 private:
  // Runs `task` on the event-loop thread and waits for it; false when it could not run.
  bool on_loop(const std::function<void()>& task);

  platform::EventLoop& loop_;
  platform::WindowRegistry& windows_;
  std::chrono::milliseconds settle_;
};

}  // namespace capture_helper
