/*
 * Supplies real time from the standard library: the steady clock for durations, the system clock
 * for timestamps, and a sleep that blocks the calling thread.
 */
#include "sidecar/clock.h"

#include <thread>

namespace sidecar {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() { return std::chrono::steady_clock::now(); }

uint64_t SystemClock::unix_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace sidecar
