#include "app/modules.h"

#include "capture/module.h"
#include "hotkeys/module.h"
#include "secure_store/module.h"
#include "sidecar/module.h"
#include "window/commands.h"

// Each module adds its commands and start steps here. The start sequence
// itself fixes the order in which the steps run.

namespace app {

void install_modules(ShellContext& context, bridge::CommandTable& commands, StartSteps& steps) {
  (void)steps;
  window::install(context, commands);
  hotkeys::install(context, commands, steps);
  sidecar::install(context, commands, steps);
  screenshot::install(context, commands, steps);
  secure_store::install(context, commands, steps);
}

}  // namespace app
