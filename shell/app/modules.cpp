#include "app/modules.h"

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

void install_modules(ShellContext& context, bridge::CommandTable& commands, StartSteps& steps) {
  (void)steps;
  window::install(context, commands, {.signin_active = signin::receiver_active, .shutdown_and_exit = {}});
  hotkeys::install(context, commands, steps);
  sidecar::install(context, commands, steps);
  screenshot::install(context, commands, steps);
  secure_store::install(context, commands, steps);
  exclusion::install(context, commands, steps);
  signin::install(context, commands, steps);
  diagnostics::install(context, commands, steps);
}

}  // namespace app
