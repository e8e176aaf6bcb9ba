// The native diagnostics report as a shell module.
#pragma once

#include <functional>
#include <string>

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"

namespace diagnostics {

// Adds run_diagnostics. `web_engine_version` comes from the platform layer
// (WebKitGTK's run-time version, for example "2.50.6"); unset reports it empty.
void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps,
             std::function<std::string()> web_engine_version = {});

}  // namespace diagnostics
