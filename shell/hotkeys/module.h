// The global shortcuts module: the start step that registers them and the
// command that reports how that went.
#pragma once

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace hotkeys {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps);

}  // namespace hotkeys
