// Invisible mode as a shell module: its commands, its start steps and what
// the window-event rules need.
#pragma once

#include <memory>

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"
#include "exclusion/capture_exclusion.h"

namespace exclusion {

// Adds get_capture_status, set_capture_exclusion and set_window_opacity and
// fills the load_capture_preference, apply_capture_exclusion and
// start_capture_verifier steps. The component becomes the process-wide one
// that the functions below and the diagnostics report use.
std::shared_ptr<CaptureExclusion> install(app::ShellContext& context, bridge::CommandTable& commands,
                                          app::StartSteps& steps);

// The installed component; nullptr before install.
std::shared_ptr<CaptureExclusion> installed();

// For the window-event hooks: whether invisible mode is requested (false
// before install), and re-applying exclusion on the loop thread.
bool requested();
void reapply();

}  // namespace exclusion
