// Window control and the system openers: the small commands the UI uses to
// move, focus and restore the overlay and to open things outside it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "app/module_context.h"

namespace window {

// Set while the overlay is hidden for a browser sign-in (open_external_url);
// hide_from_taskbar leaves the window alone then, and the sign-in commands
// clear it when the overlay comes back.
inline std::atomic<bool> SIGNIN_HIDDEN{false};

// Whether a sign-in receiver is active; nullopt when its state cannot be read.
using SigninActive = std::function<std::optional<bool>()>;

// Uses the links signin_active (unset: never active) and shutdown_and_exit.
void install(app::ModuleContext& module);

}  // namespace window
