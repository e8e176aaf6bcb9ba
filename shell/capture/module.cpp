#include "capture/module.h"

#include "capture/desktop_png.h"

namespace capture_helper {

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;

  platform::Paths& paths = context.paths;
  // Waits for the helper process, so it runs on the blocking pool.
  commands.add("capture_desktop_png", bridge::Kind::blocking,
               [&paths](const bridge::Json&) -> bridge::Json { return capture_desktop_png(paths); });
}

}  // namespace capture_helper
