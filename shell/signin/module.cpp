/*
 * Registers the commands that start, await and stop the browser sign-in, all working on one shared
 * LoopbackSlot. The command handlers own the slot, while a weak pointer under a mutex lets other
 * code find it without keeping it alive. Awaiting and stopping also clear the hidden-for-sign-in
 * flag and bring the overlay back, the first through the event loop and the second directly.
 */
#include "signin/module.h"

#include <exception>
#include <mutex>
#include <string_view>

#include "app/identity.h"
#include "bridge/args.h"
#include "halcyra/common/best_effort.h"
#include "window/commands.h"

namespace signin {
namespace {

std::mutex installed_mutex;
// Weak, so lock() gives nullptr both before install() and after the last owner of the slot is
// gone.
std::weak_ptr<LoopbackSlot> installed_slot;

constexpr std::string_view kComponent = "signin";

// After sign-in the overlay comes back as an overlay: on top, not focusable.
void restore_overlay(platform::WindowRegistry& windows) {
  // Looked up when the posted task runs, not when it is posted, so a window that has gone by then
  // is skipped.
  platform::Window* window = windows.find(app::kMainWindowLabel);
  if (window == nullptr) return;
  common::best_effort(kComponent, "keeping the overlay on top", [&] { window->set_always_on_top(true); });
  common::best_effort(kComponent, "making the overlay unfocusable", [&] { window->set_focusable(false); });
  common::best_effort(kComponent, "showing the overlay", [&] { window->show(); });
}

bridge::Json wait_oauth_loopback(app::ShellContext& context, LoopbackSlot& slot, const bridge::Json& raw) {
  // The slot clamps this to 1000..180000 ms, so 0 still waits a second.
  const uint64_t timeout_ms = bridge::Args("wait_oauth_loopback", raw).u64_saturating("timeoutMs");
  // Held back instead of thrown at once, so that the overlay is also restored after a time-out or
  // when no receiver is waiting.
  std::exception_ptr failure;
  OAuthPayload payload;
  try {
    payload = slot.wait(timeout_ms);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever happened, the overlay hidden for the browser comes back. The
  // reply also travels through the loop, so it follows the restore.
  window::SIGNIN_HIDDEN.store(false);
  // The task may run after this function has returned, so it captures the registry inside the
  // long-lived context and no local.
  common::best_effort(kComponent, "restoring the overlay",
                      [&] { context.loop.post([&windows = context.windows] { restore_overlay(windows); }); });
  if (failure) std::rethrow_exception(failure);
  return bridge::Json(to_json(payload));
}

bridge::Json stop_oauth_loopback(app::ShellContext& context, LoopbackSlot& slot) {
  window::SIGNIN_HIDDEN.store(false);
  if (platform::Window* window = context.windows.find(app::kMainWindowLabel)) {
    common::best_effort(kComponent, "keeping the overlay on top", [&] { window->set_always_on_top(true); });
    common::best_effort(kComponent, "making the overlay unfocusable", [&] { window->set_focusable(false); });
    common::best_effort(kComponent, "showing the overlay", [&] { window->show(); });
    common::best_effort(kComponent, "hiding the overlay from the taskbar", [&] { window->set_skip_taskbar(true); });
    common::best_effort(kComponent, "keeping the overlay on top", [&] { window->set_always_on_top(true); });
  }
  // A wait blocked in another thread is not left hanging: the receiver thread ends, drops its
  // payload sender and so closes the channel, and the wait fails with kTimedOutText unless a
  // result was already queued.
  slot.stop();
  return nullptr;
}

}  // namespace

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  auto slot = std::make_shared<LoopbackSlot>();
  {
    std::lock_guard lock(installed_mutex);
    installed_slot = slot;
  }
  commands.add("start_oauth_loopback", bridge::Kind::sync, [slot](const bridge::Json& raw) {
    return bridge::Json(slot->start(bridge::Args("start_oauth_loopback", raw).string("state")));
  });
  // Can block for up to three minutes, unlike the other two commands. The context is captured by
  // reference and must outlive the handlers.
  commands.add("wait_oauth_loopback", bridge::Kind::long_wait,
               [&context, slot](const bridge::Json& raw) { return wait_oauth_loopback(context, *slot, raw); });
  commands.add("stop_oauth_loopback", bridge::Kind::sync,
               [&context, slot](const bridge::Json&) { return stop_oauth_loopback(context, *slot); });
}

std::shared_ptr<LoopbackSlot> installed() {
  std::lock_guard lock(installed_mutex);
  return installed_slot.lock();
}

std::optional<bool> receiver_active() {
  std::shared_ptr<LoopbackSlot> slot;
  {
    std::lock_guard lock(installed_mutex);
    slot = installed_slot.lock();
  }
  // The mutex is already released here, so the slot's own lock is not taken while holding it.
  return slot ? slot->active() : std::optional<bool>(false);
}

}  // namespace signin
