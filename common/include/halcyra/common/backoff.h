// Exponential back-off between retries: first, 2 x first, 4 x first, ...
// capped at a ceiling, back to the start after reset(). Pure: the caller
// sleeps or schedules; tests read the delays directly.
#pragma once

#include <chrono>
#include <cstddef>

namespace common {

class Backoff {
 public:
  using Ms = std::chrono::milliseconds;

  constexpr Backoff(Ms first, Ms ceiling) : first_(first), ceiling_(ceiling) {}

  // The delay before the next attempt, and counts the attempt.
  Ms next();
  // The delay next() would return, without counting.
  Ms peek() const;
  // After a success: the next failure waits `first` again.
  void reset() { attempts_ = 0; }
  std::size_t attempts() const { return attempts_; }

  // The delay after `attempts` failures in a row (0 -> first), capped.
  static Ms delay_after(Ms first, Ms ceiling, std::size_t attempts);

 private:
  Ms first_;
  Ms ceiling_;
  std::size_t attempts_ = 0;
};

}  // namespace common
