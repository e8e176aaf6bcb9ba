// Time as the supervisor sees it. Injected so its rules (watch rounds, the
// ready limit, back-off) can be exercised in milliseconds by tests.
#pragma once

#include <chrono>
#include <cstdint>

namespace sidecar {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for durations and the restart history.
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
  // Wall-clock time in milliseconds since the Unix epoch, for the status record.
  virtual uint64_t unix_ms() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// Real time.
class SystemClock : public Clock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() override;
  uint64_t unix_ms() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace sidecar
