#include "app/modules.h"

#include "app/lifecycle.h"
#include "app/module_context.h"

#include "capture/module.h"
#include "diagnostics/module.h"
#include "exclusion/module.h"
#include "hotkeys/module.h"
#include "secure_store/module.h"
#include "sidecar/module.h"
#include "signin/module.h"
#include "transcript/module.h"
#include "window/commands.h"

// Each module adds its commands and start steps here. The start sequence
// itself fixes the order in which the steps run.

namespace app {

void install_modules(ShellContext& context, bridge::CommandTable& commands, StartSteps& steps,
                     WindowEventHooks& hooks) {
  ModuleContext module{context,
                       commands,
                       steps,
                       hooks,
                       {.signin_active = signin::receiver_active, .shutdown_and_exit = {}, .web_engine_version = {}}};
  window::install(module);
  hotkeys::install(module);
  sidecar::install(module);
  capture_helper::install(module);
  secure_store::install(module);
  exclusion::install(module);
  signin::install(module);
  diagnostics::install(module);
  transcript::install(module);
  hooks.shutdown_and_exit = [] { shutdown_and_exit(); };
}

}  // namespace app
