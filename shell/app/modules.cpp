#include "app/modules.h"

#include "app/lifecycle.h"

#include "capture/module.h"
#include "diagnostics/module.h"
#include "exclusion/module.h"
#include "hotkeys/module.h"
#include "secure_store/module.h"
#include "sidecar/module.h"
#include "signin/module.h"
#include "window/commands.h"

// Each module adds its commands and start steps here. The start sequence
// itself fixes the order in which the steps run.

namespace app {

void install_modules(ShellContext& context, bridge::CommandTable& commands, StartSteps& steps,
                     WindowEventHooks& hooks) {
  window::install(context, commands, {.signin_active = signin::receiver_active, .shutdown_and_exit = {}});
  hotkeys::install(context, commands, steps);
  sidecar::install(context, commands, steps);
  capture_helper::install(context, commands, steps);
  secure_store::install(context, commands, steps);
  exclusion::install(context, commands, steps);
  signin::install(context, commands, steps);
  diagnostics::install(context, commands, steps, [&context] { return context.web_engine_version; });
  hooks.exclusion_requested = exclusion::requested;
  hooks.reapply_exclusion = exclusion::reapply;
  hooks.shutdown_and_exit = [] { shutdown_and_exit(); };
}

}  // namespace app
