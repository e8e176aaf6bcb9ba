// The sign-in receiver's lifecycle: at most one active receiver, its result
// handed to the first waiter.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "halcyra/common/poisonable.h"
#include "signin/receiver.h"

namespace signin {

inline constexpr const char* kNotWaitingText = "Google sign-in is not waiting.";
inline constexpr const char* kTimedOutText = "Google sign-in timed out. Please try again.";
inline constexpr const char* kBadStateText = "That sign-in state is not valid.";
inline constexpr std::chrono::milliseconds kMinWait{1000};
inline constexpr std::chrono::milliseconds kMaxWait{180000};

// The caller's limit clamped to 1 second .. 3 minutes.
std::chrono::milliseconds wait_limit(uint64_t timeout_ms);

// The record of the active receiver: the payload channel's receiving end
// (taken by the first wait) and the stop channel's sending end (taken when
// stopping). The receiver thread never touches it.
struct Loopback {
  common::Poisonable<std::optional<PayloadChannel::Receiver>> payloads;
  common::Poisonable<std::optional<StopChannel::Sender>> stop;
};

class LoopbackSlot {
 public:
  // Replaces any active receiver with a new one that takes only results
  // carrying `state`, and answers its redirect address. Throws
  // std::invalid_argument (kBadStateText) for a state that is not
  // well-formed, std::system_error (bind, socket) or common::PoisonedLock.
  std::string start(const std::string& state);
  // Waits for the active receiver's first result. Throws std::runtime_error
  // with kNotWaitingText, kTimedOutText or the poisoned-lock text.
  OAuthPayload wait(uint64_t timeout_ms);
  // Stops the active receiver, if any. Never fails.
  void stop();
  // Whether a receiver is active; nullopt when that cannot be read.
  std::optional<bool> active() const;

 private:
  mutable common::Poisonable<std::shared_ptr<Loopback>> slot_;
};

}  // namespace signin
