// Which kind of desktop session a program runs in, from its environment.
#pragma once

#include <functional>

namespace common {

// Reads one environment variable; nullptr when it is unset.
using EnvLookup = std::function<const char*(const char*)>;

// XDG_SESSION_TYPE=wayland, or a WAYLAND_DISPLAY to talk to.
bool is_wayland_session(const EnvLookup& env);

}  // namespace common
