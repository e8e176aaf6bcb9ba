/*
 * Reports Wayland when XDG_SESSION_TYPE says so in any letter case, or failing that when
 * WAYLAND_DISPLAY is non-empty.
 */
#include "hotkeys/x11/session.h"

#include <strings.h>

namespace hotkeys::x11 {

bool is_wayland_session(const EnvLookup& env) {
  const char* type = env("XDG_SESSION_TYPE");
  if (type != nullptr && ::strcasecmp(type, "wayland") == 0) return true;
  const char* wayland_display = env("WAYLAND_DISPLAY");
  return wayland_display != nullptr && *wayland_display != '\0';
}

}  // namespace hotkeys::x11
