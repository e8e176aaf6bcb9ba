// The global shortcuts module: the start step that registers them and the
// command that reports how that went.
#pragma once

#include "app/module_context.h"

namespace hotkeys {

void install(app::ModuleContext& module);

}  // namespace hotkeys
