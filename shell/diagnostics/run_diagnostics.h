// Gathering the diagnostics record from the shell's other parts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/shell_context.h"
#include "bridge/command_table.h"
#include "diagnostics/native_diagnostics.h"
#include "exclusion/capture_exclusion.h"

namespace diagnostics {

// The one step that needs the loop thread is bounded by this.
inline constexpr std::chrono::milliseconds kLoopWait{3000};

struct Sources {
  app::ShellContext& context;
  // The shell's command table: the audio-service snapshot and the shortcut
  // report are read through their own commands, as the UI reads them.
  const bridge::CommandTable& commands;
  // The capture-exclusion component; nullptr leaves the all-empty record.
  std::function<std::shared_ptr<exclusion::CaptureExclusion>()> capture;
  // The web engine's version from the platform layer; unset means unknown.
  std::function<std::string()> web_engine_version;
};

// Never fails: every probe that fails falls back to its default value.
NativeDiagnostics run_diagnostics(const Sources& sources);

}  // namespace diagnostics
