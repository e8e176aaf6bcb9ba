// A whole shell around one module under test: the fake platform, a command
// table, start steps, window-event hooks and the ModuleContext that hands
// them to install(). Calls go straight to a command's handler, on the
// test's thread, as the pools would run them.
#pragma once

#include <stdexcept>
#include <string>

#include "app/module_context.h"
#include "bridge/command_table.h"
#include "platform/fake/fakes.h"

namespace fake {

class Shell {
 public:
  explicit Shell(platform::Paths& paths) : context{loop, windows, emitter, paths, opener} {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The command's result; throws what the handler throws, std::logic_error
  // for a name nobody added.
  bridge::Json call(const std::string& name, const bridge::Json& args = bridge::Json::object()) {
    const bridge::Command* command = commands.find(name);
    if (command == nullptr) throw std::logic_error("no command " + name);
    return command->handler(args);
  }
  // The failure text of a call that must fail; "" (and a test failure) when it did not.
  std::string failure(const std::string& name, const bridge::Json& args = bridge::Json::object()) {
    try {
      call(name, args);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  EventLoop loop;
  WindowRegistry windows;
  Emitter emitter;
  Opener opener;
  app::ShellContext context;
  bridge::CommandTable commands;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  app::ModuleContext module{context, commands, steps, hooks};
};

}  // namespace fake
