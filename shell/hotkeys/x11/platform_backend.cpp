#include "hotkeys/x11/platform_backend.h"

#include <X11/Xlib.h>

#include "halcyra/common/log.h"

#include "hotkeys/x11/x11_hotkey_backend.h"

namespace hotkeys::x11 {

std::unique_ptr<HotkeyBackend> make_platform_backend(const common::EnvLookup& env) {
  if (common::is_wayland_session(env)) {
    // Grabs made through XWayland "succeed" and then never fire while another
    // application has focus. Saying so beats a report full of false positives;
    // the desktop's GlobalShortcuts portal is the way to support this later.
    common::log::warning("hotkeys", "Wayland session: global shortcuts are not available");
    return std::make_unique<UnavailableBackend>(kStatusWaylandSession);
  }
  const char* display_name = env("DISPLAY");
  Display* display = display_name != nullptr ? XOpenDisplay(display_name) : nullptr;
  if (display == nullptr) {
    common::log::warning("hotkeys", "no X display could be opened: global shortcuts are not available");
    return std::make_unique<UnavailableBackend>(kStatusNoDisplay);
  }
  return std::make_unique<X11HotkeyBackend>(display);
}

}  // namespace hotkeys::x11
