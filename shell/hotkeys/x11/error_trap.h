// Catches the X errors one connection's requests cause while the trap is
// alive, instead of letting Xlib's handler end the process. Errors on other
// connections (GTK's own) still go to the handler that was there before.
// Use on the event-loop thread only, one at a time: Xlib's error handler is
// process-wide.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace hotkeys::x11 {

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request sent so far and returns
  // the first error code among them, then starts afresh.
  std::optional<unsigned char> sync_and_take_error();

 private:
  static int handle(Display* display, XErrorEvent* error);
  Display* display_;
  XErrorHandler previous_;
  std::optional<unsigned char> error_;
};

}  // namespace hotkeys::x11
