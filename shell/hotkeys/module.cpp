/*
 * Sets the start step that registers the shortcuts and adds the synchronous command that returns
 * their report as JSON.
 */
#include "hotkeys/module.h"

#include "hotkeys/registration.h"

namespace hotkeys {

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  app::StartSteps& steps = module.steps;

  // Holds the shell context by reference, so the context must outlive this step.
  steps.register_shortcuts = [&context] { register_hotkeys(AppHandle{&context.windows, &context.emitter, {}}); };
  commands.add("get_hotkey_report", bridge::Kind::sync,
               [](const bridge::Json&) { return bridge::Json(to_json(get_hotkey_report())); });
}

}  // namespace hotkeys
