// The browser sign-in receiver as a shell module.
#pragma once

#include <memory>
#include <optional>

#include "app/module_context.h"
#include "signin/loopback.h"

namespace signin {

// Adds start_oauth_loopback, wait_oauth_loopback and stop_oauth_loopback.
// The slot becomes the process-wide one installed() gives and
// receiver_active() reads.
void install(app::ModuleContext& module);

// The installed receiver slot; nullptr before install.
std::shared_ptr<LoopbackSlot> installed();

// For open_external_url: whether a receiver is active; nullopt when its state
// cannot be read; false before install.
std::optional<bool> receiver_active();

}  // namespace signin
