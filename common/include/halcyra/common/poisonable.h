// A value behind a mutex that remembers when a holder failed mid-update.
//
// The shell treats such a value as untrustworthy from then on: callers report
// "poisoned lock: another task failed inside" or fall back to an empty value,
// never crash and never read a half-changed record.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace common {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

struct PoisonedLock : std::runtime_error {
  PoisonedLock() : std::runtime_error(kPoisonedLockText) {}
};

template <typename T>
class Poisonable {
 public:
  Poisonable() = default;
  explicit Poisonable(T value) : value_(std::move(value)) {}

  // Runs `fn(value&)` under the lock and returns its result. Throws
  // PoisonedLock when an earlier holder left by an exception; any other
  // exception thrown by `fn` poisons the value and passes on. A PoisonedLock
  // from a value `fn` reads passes on without poisoning this one: nothing
  // here was changed half-way.
  template <typename F>
  auto with(F&& fn) -> decltype(fn(std::declval<T&>())) {
    std::lock_guard lock(mutex_);
    if (poisoned_) throw PoisonedLock();
    try {
      return fn(value_);
    } catch (const PoisonedLock&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Like `with`, but answers nullopt instead of throwing when poisoned.
  template <typename F>
  auto try_with(F&& fn) -> std::optional<decltype(fn(std::declval<T&>()))> {
    try {
      return with(std::forward<F>(fn));
    } catch (const PoisonedLock&) {
      return std::nullopt;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace common
