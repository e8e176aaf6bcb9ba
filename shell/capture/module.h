// The desktop screenshot command.
#pragma once

#include "app/module_context.h"

namespace capture_helper {

void install(app::ModuleContext& module);

}  // namespace capture_helper
