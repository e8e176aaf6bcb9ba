// The audio-service module: its two commands, the supervisor start step and
// the stop hook every way out of the process calls.
#pragma once

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace sidecar {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps);

}  // namespace sidecar
