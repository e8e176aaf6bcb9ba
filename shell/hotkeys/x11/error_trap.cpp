/*
 * Routes Xlib's process-wide error callback to the active trap, which keeps the first error code
 * from its own display and forwards errors from other displays to the handler it replaced.
 */
#include "hotkeys/x11/error_trap.h"

namespace hotkeys::x11 {
namespace {

ErrorTrap* active_trap = nullptr;

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  // Errors from requests sent earlier belong to whoever sent them.
  XSync(display_, False);
  active_trap = this;
  previous_ = XSetErrorHandler(&ErrorTrap::handle);
}

ErrorTrap::~ErrorTrap() {
  // Replies to requests still in flight must arrive before the handler is swapped back, or their
  // errors would reach the previous one.
  XSync(display_, False);
  XSetErrorHandler(previous_);
  active_trap = nullptr;
}

std::optional<unsigned char> ErrorTrap::sync_and_take_error() {
  XSync(display_, False);
  std::optional<unsigned char> error = error_;
  error_.reset();
  return error;
}

int ErrorTrap::handle(Display* display, XErrorEvent* error) {
  ErrorTrap* trap = active_trap;
  if (trap != nullptr && trap->display_ == display) {
    if (!trap->error_) trap->error_ = error->error_code;
    return 0;
  }
  XErrorHandler previous = trap != nullptr ? trap->previous_ : nullptr;
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace hotkeys::x11
