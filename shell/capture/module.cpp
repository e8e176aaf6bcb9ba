#include "capture/module.h"

#include "capture/desktop_png.h"

#include <cstdlib>
#include <memory>

#include "halcyra/common/session_type.h"

namespace capture_helper {

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;

  platform::Paths& paths = context.paths;
  // A Wayland desktop's screenshot shows every window, the overlay too.
  if (common::is_wayland_session(common::EnvLookup(::getenv))) {
    auto veil = std::make_shared<OverlayVeil>(context.loop, context.windows);
    commands.add("capture_desktop_png", bridge::Kind::blocking,
                 [&paths, veil](const bridge::Json&) -> bridge::Json { return capture_desktop_png(paths, *veil); });
    return;
  }
  // Waits for the helper process, so it runs on the blocking pool.
  commands.add("capture_desktop_png", bridge::Kind::blocking,
               [&paths](const bridge::Json&) -> bridge::Json { return capture_desktop_png(paths); });
}

}  // namespace capture_helper
