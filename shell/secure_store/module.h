// The secure session store's commands.
#pragma once

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace secure_store {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps);

}  // namespace secure_store
