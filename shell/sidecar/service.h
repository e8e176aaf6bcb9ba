// The audio service's shared state: the status record, the child process slot
// and the start-attempt counter. One instance lives for the whole shell run;
// the supervisor, the output readers and the commands share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "halcyra/common/process.h"
#include "platform/emitter.h"
#include "sidecar/clock.h"
#include "sidecar/service_info.h"

namespace sidecar {

inline constexpr const char* kServiceEvent = "halcyra:audio-service";

// Set by restart_audio_service; cleared by the supervisor when it acts on it.
inline std::atomic<bool> RESTART_REQUESTED{false};

// The process-wide flags the service obeys (app::SHUTTING_DOWN and
// RESTART_REQUESTED in the shell; private ones in tests).
struct Flags {
  std::atomic<bool>& shutting_down;
  std::atomic<bool>& restart_requested;
};

class Service {
 public:
  Service(platform::Emitter& emitter, Clock& clock, Flags flags);

  // A copy of the status record.
  ServiceInfo snapshot() const;
  // Changes the record under its lock, then sends the new record as the event.
  void update(const std::function<void(ServiceInfo&)>& change);

  // Takes a ready record's text: marks the run ready with its ports, or
  // ignores it (not a record, a port missing, the same port announced again).
  void apply_ready(std::string_view text);

  // restart_audio_service: the supervisor acts on it in its next watch round.
  ServiceInfo request_restart();

  // Takes the process out of the slot, kills it and waits for it.
  void kill_child();
  // Sets the shutdown flag, then kill_child. No service is started afterwards.
  void stop_service();

  // Puts a freshly started process into the slot. `start` runs under the
  // slot's lock, so a concurrent stop_service either sees the process and
  // kills it, or has already set the shutdown flag, in which case `start` is
  // not called and false is returned.
  bool start_into_slot(const std::function<common::Child()>& start);
  // The exit status of the process in the slot once it has ended.
  std::optional<common::ExitStatus> poll_child();

  // Incremented once per start attempt, before the process is created.
  uint32_t next_generation() { return generation_.fetch_add(1) + 1; }
  uint32_t generation() const { return generation_.load(); }
  // Marks the current attempt's run as over: a ready line still buffered in
  // its output must not announce the ports of a process that has ended.
  void end_run() { ended_generation_.store(generation_.load()); }
  // Whether a ready line from the process of `generation` still counts.
  bool accepts_ready_from(uint32_t generation) const {
    return generation_.load() == generation && ended_generation_.load() != generation;
  }

  // Output readers still running; tests wait for them before tearing down.
  std::atomic<int> active_readers{0};

  Flags flags;
  Clock& clock;

 private:
  void emit(const ServiceInfo& info);

  platform::Emitter& emitter_;
  mutable std::mutex info_mutex_;
  ServiceInfo info_;
  std::mutex child_mutex_;
  std::optional<common::Child> child_slot_;
  // A status query that keeps failing is logged once, not every round.
  bool poll_failing_ = false;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> ended_generation_{0};
};

}  // namespace sidecar
