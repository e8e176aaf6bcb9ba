// Window control and the system openers: the small commands the UI uses to
// move, focus and restore the overlay and to open things outside it.
#pragma once

#include <functional>
#include <optional>

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace window {

// Whether a sign-in receiver is active; nullopt when its state cannot be read.
using SigninActive = std::function<std::optional<bool>()>;

struct WindowModuleOptions {
  SigninActive signin_active;               // unset: never active
  std::function<void()> shutdown_and_exit;  // unset: app::shutdown_and_exit
};

void install(app::ShellContext& context, bridge::CommandTable& commands, WindowModuleOptions options = {});

}  // namespace window
