#include "signin/loopback.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "halcyra/common/log.h"

namespace signin {
namespace {

void send_stop(Loopback& record) {
  try {
    record.stop.with([](std::optional<StopChannel::Sender>& sender) {
      if (sender) sender->send(StopMessage{});  // a receiver already gone needs no message
      sender.reset();
    });
  } catch (const common::PoisonedLock& error) {
    // Nobody can send on a poisoned channel; the receiver ends on its own time limit.
    common::log::warning("signin", std::string("stopping the receiver: ") + error.what());
  }
}

}  // namespace

std::chrono::milliseconds wait_limit(uint64_t timeout_ms) {
  const auto min = static_cast<uint64_t>(kMinWait.count());
  const auto max = static_cast<uint64_t>(kMaxWait.count());
  return std::chrono::milliseconds(std::clamp(timeout_ms, min, max));
}

void LoopbackSlot::stop() {
  std::shared_ptr<Loopback> taken;
  try {
    slot_.with([&](std::shared_ptr<Loopback>& record) { taken = std::move(record); });
  } catch (const common::PoisonedLock& error) {
    // The receiver, if any, ends on its own time limit.
    common::log::warning("signin", std::string("could not stop the sign-in receiver: ") + error.what());
    return;
  }
  if (!taken) return;
  send_stop(*taken);
  // Dropping the record closes the payload channel unless a waiter holds it.
}

std::string LoopbackSlot::start(const std::string& state) {
  if (!state_well_formed(state)) throw std::invalid_argument(kBadStateText);
  stop();
  Listener listener = bind_loopback();
  const uint16_t port = listener.port;
  auto [payload_sender, payload_receiver] = PayloadChannel::make();
  auto [stop_sender, stop_receiver] = StopChannel::make();
  std::thread(run_receiver, std::move(listener), state, std::move(payload_sender), std::move(stop_receiver)).detach();

  auto record = std::make_shared<Loopback>();
  record->payloads.with([&](auto& slot) { slot.emplace(std::move(payload_receiver)); });
  record->stop.with([&](auto& slot) { slot.emplace(std::move(stop_sender)); });
  std::shared_ptr<Loopback> replaced;
  try {
    slot_.with([&](std::shared_ptr<Loopback>& current) { replaced = std::exchange(current, record); });
  } catch (const common::PoisonedLock&) {
    // Nobody could ever stop this receiver: stop it now.
    send_stop(*record);
    throw;
  }
  // Only one receiver may run, even if another start slipped in meanwhile.
  if (replaced) send_stop(*replaced);
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

OAuthPayload LoopbackSlot::wait(uint64_t timeout_ms) {
  std::optional<PayloadChannel::Receiver> payloads;
  slot_.with([&](std::shared_ptr<Loopback>& record) {
    if (!record) return;
    record->payloads.with([&](std::optional<PayloadChannel::Receiver>& slot) {
      payloads = std::move(slot);
      slot.reset();
    });
  });
  if (!payloads) throw std::runtime_error(kNotWaitingText);
  // The locks are released: a stop can still reach the receiver meanwhile.
  std::optional<OAuthPayload> payload = payloads->receive_for(wait_limit(timeout_ms));
  if (!payload) throw std::runtime_error(kTimedOutText);
  return std::move(*payload);
}

std::optional<bool> LoopbackSlot::active() const {
  return slot_.try_with([](std::shared_ptr<Loopback>& record) { return record != nullptr; });
}

}  // namespace signin
