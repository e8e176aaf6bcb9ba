// What every shell module's install(ModuleContext&) receives: the platform,
// the command table to add its commands to, the start steps and window-event
// hooks to fill, and the few links between modules that the composition root
// (app/modules.cpp) makes and tests replace.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "app/window_events.h"
#include "bridge/command_table.h"

namespace app {

struct ModuleLinks {
  // Whether a sign-in receiver is active; nullopt when its state cannot be read; unset: never.
  std::function<std::optional<bool>()> signin_active;
  // Ends the program; unset: app::shutdown_and_exit.
  std::function<void()> shutdown_and_exit;
  // The web engine's run-time version ("2.50.6"); unset: the shell context's text.
  std::function<std::string()> web_engine_version;
};

struct ModuleContext {
  ShellContext& shell;
  bridge::CommandTable& commands;
  StartSteps& steps;
  WindowEventHooks& hooks;
  ModuleLinks links = {};
};

}  // namespace app
