// The ways out of the process. Every one stops the audio service first.
#pragma once

#include <atomic>
#include <functional>

namespace app {

// Set when the process is on its way out; the audio-service supervisor never
// starts the service again once it is set. Never cleared.
inline std::atomic<bool> SHUTTING_DOWN{false};

// Installed once at start-up by the audio-service supervisor: kills the running
// service process and waits for it. Until then stopping does nothing.
void set_stop_service(std::function<void()> stop);

// Sets SHUTTING_DOWN and stops the audio service.
void stop_for_exit();

// stop_for_exit, then ends the process with status 0. Never returns.
[[noreturn]] void shutdown_and_exit();

}  // namespace app
