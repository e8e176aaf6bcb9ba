#include "sidecar/service.h"

#include <utility>

#include "halcyra/common/best_effort.h"
#include "sidecar/ready_record.h"

namespace sidecar {

Service::Service(platform::Emitter& emitter, Clock& clock, Flags flags)
    : flags(flags), clock(clock), emitter_(emitter) {
  info_.state = "starting";
}

ServiceInfo Service::snapshot() const {
  std::lock_guard lock(info_mutex_);
  return info_;
}

void Service::update(const std::function<void(ServiceInfo&)>& change) {
  ServiceInfo copy;
  {
    std::lock_guard lock(info_mutex_);
    change(info_);
    copy = info_;
  }
  emit(copy);
}

void Service::emit(const ServiceInfo& info) {
  // The page may be gone or not loaded yet; it reads the record again on load.
  common::best_effort("audio-service", "sending the service record",
                      [&] { emitter_.emit(kServiceEvent, to_json(info)); });
}

void Service::apply_ready(std::string_view text) {
  auto record = parse_ready_record(text);
  if (!record) return;
  uint64_t now = clock.unix_ms();
  ServiceInfo copy;
  {
    std::lock_guard lock(info_mutex_);
    // The ready file and the output line usually both deliver the record.
    if (info_.state == "ready" && info_.http_port == record->http_port) return;
    info_.state = "ready";
    info_.http_port = record->http_port;
    info_.ws_port = record->ws_port;
    info_.version = record->version;
    info_.protocol = record->protocol;
    info_.build = record->build;
    info_.ready_ms = now;
    info_.last_error = protocol_complaint(record->protocol);
    copy = info_;
  }
  emit(copy);
}

ServiceInfo Service::request_restart() {
  flags.restart_requested.store(true);
  return snapshot();
}

void Service::kill_child() {
  std::lock_guard lock(child_mutex_);
  if (!child_slot_) return;
  common::Child child = std::move(*child_slot_);
  child_slot_.reset();
  // Already reaped or gone: nothing is left to stop.
  common::best_effort("audio-service", "stopping the service", [&] { child.kill_and_wait(); });
}

void Service::stop_service() {
  flags.shutting_down.store(true);
  kill_child();
}

bool Service::start_into_slot(const std::function<common::Child()>& start) {
  std::lock_guard lock(child_mutex_);
  if (flags.shutting_down.load()) return false;
  // Releasing the previous, already ended process only closes its pipe ends.
  child_slot_ = start();
  return true;
}

std::optional<common::ExitStatus> Service::poll_child() {
  std::lock_guard lock(child_mutex_);
  if (!child_slot_) return std::nullopt;
  try {
    auto status = child_slot_->try_wait();
    poll_failing_ = false;
    return status;
  } catch (...) {
    // A failed status query is retried next round; while it keeps failing it is logged once.
    if (!std::exchange(poll_failing_, true))
      common::log::warning("audio-service",
                           "could not query the service's status: " + common::current_exception_reason());
    return std::nullopt;
  }
}

}  // namespace sidecar
