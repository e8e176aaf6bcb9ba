// The desktop screenshot command.
#pragma once

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace capture_helper {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps);

}  // namespace capture_helper
