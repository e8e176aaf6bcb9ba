// The secure session store's commands.
#pragma once

#include "app/module_context.h"

namespace secure_store {

void install(app::ModuleContext& module);

}  // namespace secure_store
