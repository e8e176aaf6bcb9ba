// What a shell module needs from the platform, handed to it at start-up.
#pragma once

#include <string>

#include "bridge/command_table.h"
#include "platform/emitter.h"
#include "platform/event_loop.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/window.h"

namespace app {

struct ShellContext {
  platform::EventLoop& loop;
  platform::WindowRegistry& windows;
  platform::Emitter& emitter;
  platform::Paths& paths;
  platform::Opener& opener;
  // The web engine's version as text ("2.50.6"); empty when it cannot be read.
  std::string web_engine_version = "";
};

}  // namespace app
