/*
 * Detects a Wayland session: XDG_SESSION_TYPE equal to "wayland" in any letter case, or else a
 * non-empty WAYLAND_DISPLAY.
 */
#include "halcyra/common/session_type.h"

#include <strings.h>

namespace common {

bool is_wayland_session(const EnvLookup& env) {
  const char* type = env("XDG_SESSION_TYPE");
  if (type != nullptr && ::strcasecmp(type, "wayland") == 0) return true;
  const char* wayland_display = env("WAYLAND_DISPLAY");
  return wayland_display != nullptr && *wayland_display != '\0';
}

}  // namespace common
