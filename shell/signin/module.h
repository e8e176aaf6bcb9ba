// The browser sign-in receiver as a shell module.
#pragma once

#include <memory>
#include <optional>

#include "app/shell_context.h"
#include "app/start_sequence.h"
#include "bridge/command_table.h"
#include "signin/loopback.h"

namespace signin {

// Adds start_oauth_loopback, wait_oauth_loopback and stop_oauth_loopback.
// The slot becomes the process-wide one receiver_active() reads.
std::shared_ptr<LoopbackSlot> install(app::ShellContext& context, bridge::CommandTable& commands,
                                      app::StartSteps& steps);

// For open_external_url: whether a receiver is active; nullopt when its state
// cannot be read; false before install.
std::optional<bool> receiver_active();

}  // namespace signin
