// The loop that keeps the audio service running for the shell's lifetime:
// start, watch, restart with growing pauses, give up after repeated failures
// until the user asks again.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "sidecar/launch.h"
#include "sidecar/service.h"
#include "sidecar/spawn.h"

namespace sidecar {

inline constexpr std::chrono::milliseconds kWatchRound{100};
inline constexpr std::chrono::milliseconds kFailedPoll{200};
inline constexpr std::chrono::seconds kReadyLimit{30};
inline constexpr std::chrono::seconds kRestartWindow{180};
inline constexpr std::chrono::seconds kLongRun{60};
inline constexpr std::chrono::milliseconds kAfterLongRun{300};
// Up to this many runs ended within the window, the next start follows a
// pause; one more and the supervisor reports "failed" and waits.
inline constexpr size_t kRestartBudget = 7;

inline constexpr const char* kMissingText = "The audio service is missing from this installation. Reinstall HalcyraAI.";

struct SupervisorSetup {
  platform::Paths& paths;  // log and run folders
  LaunchRoots roots;       // where resolve_launches looks
  SpawnSettings spawn;
};

// The pause before the next attempt, given the ended runs in the window
// (`ended_in_window`, at least 1 and within the budget) and how long the run lasted.
std::chrono::milliseconds restart_delay(size_t ended_in_window, std::chrono::steady_clock::duration run_time);

// "exit status: 3" or "signal: 9".
std::string describe_exit(const common::ExitStatus& status);

// Runs the supervision loop on the calling thread until the shutdown flag is
// set or nothing can be started.
void supervise(const std::shared_ptr<Service>& service, const SupervisorSetup& setup);

// supervise on the detached thread "audio-service-supervisor". A failure to
// start the thread is ignored.
void start(std::shared_ptr<Service> service, SupervisorSetup setup);

}  // namespace sidecar
