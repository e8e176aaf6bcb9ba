// Every shell module plugs in here: its commands, and its steps of the start sequence.
#pragma once

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "app/window_events.h"
#include "bridge/command_table.h"

namespace app {

// Builds the command table, the start steps and the window-event hooks from all modules.
void install_modules(ShellContext& context, bridge::CommandTable& commands, StartSteps& steps, WindowEventHooks& hooks);

}  // namespace app
