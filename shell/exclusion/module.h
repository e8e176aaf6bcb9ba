// Invisible mode as a shell module: its commands, its start steps and what
// the window-event rules need.
#pragma once

#include <memory>

#include "app/module_context.h"
#include "exclusion/capture_exclusion.h"

namespace exclusion {

// Adds get_capture_status, set_capture_exclusion and set_window_opacity,
// fills the load_capture_preference, apply_capture_exclusion and
// start_capture_verifier steps and the window-event hooks for invisible mode.
// The component becomes the process-wide one installed() gives, which the
// functions below and the diagnostics report use.
void install(app::ModuleContext& module);

// The installed component; nullptr before install.
std::shared_ptr<CaptureExclusion> installed();

// For the window-event hooks: whether invisible mode is requested (false
// before install), and re-applying exclusion on the loop thread.
bool requested();
void reapply();

}  // namespace exclusion
