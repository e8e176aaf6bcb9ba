// Process-wide flags shared between the shell's threads.
#pragma once

#include <atomic>

namespace app {

// Set when the process is on its way out; the audio-service supervisor never
// starts the service again once it is set. Never cleared.
inline std::atomic<bool> SHUTTING_DOWN{false};
// Set by restart_audio_service; cleared by the supervisor when it acts on it.
inline std::atomic<bool> RESTART_REQUESTED{false};
// Set while the overlay is hidden for a browser sign-in; hide_from_taskbar leaves the window alone then.
inline std::atomic<bool> SIGNIN_HIDDEN{false};

}  // namespace app
