// The hot-key backend for the session the shell runs in.
#pragma once

#include <cstdlib>
#include <memory>

#include "halcyra/common/session_type.h"
#include "hotkeys/hotkey_backend.h"

namespace hotkeys::x11 {

// X11 grabs on $DISPLAY. A Wayland session, or no display to open, gives a
// backend whose every registration fails with a status saying which.
// Must be called on the event-loop thread: the X11 backend reads its events there.
std::unique_ptr<HotkeyBackend> make_platform_backend(const common::EnvLookup& env = common::EnvLookup(::getenv));

}  // namespace hotkeys::x11
