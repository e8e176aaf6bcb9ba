// The native diagnostics report as a shell module.
#pragma once

#include <functional>
#include <string>

#include "app/module_context.h"

namespace diagnostics {

// Adds run_diagnostics. The web engine's version comes from the module links
// (the platform layer's run-time version, for example "2.50.6"), else from the
// shell context.
void install(app::ModuleContext& module);

}  // namespace diagnostics
