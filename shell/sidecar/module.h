// The audio-service module: its two commands, the supervisor start step and
// the stop hook every way out of the process calls.
#pragma once

#include "app/module_context.h"

namespace sidecar {

void install(app::ModuleContext& module);

}  // namespace sidecar
