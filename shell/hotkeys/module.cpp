#include "hotkeys/module.h"

#include "hotkeys/registration.h"

namespace hotkeys {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps) {
  steps.register_shortcuts = [&context] { register_hotkeys(AppHandle{&context.windows, &context.emitter, {}}); };
  commands.add("get_hotkey_report", bridge::Kind::sync,
               [](const bridge::Json&) { return bridge::Json(to_json(get_hotkey_report())); });
}

}  // namespace hotkeys
