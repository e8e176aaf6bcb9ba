/*
 * Turns a released hot key into its effect: the event's signature and id select a table row, and
 * that row's action text decides what happens. A kill row ends the program and returns early,
 * while a move row shifts the overlay first and then, like the other rows, has its action text
 * sent to the UI. The backend gets kStatusOk either way, so a failed move or send is not reported
 * to it.
 */
#include "hotkeys/shortcut_callback.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <string_view>

#include "app/identity.h"
#include "app/lifecycle.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"
#include "hotkeys/shortcut_table.h"

namespace hotkeys {
namespace {

struct Move {
  std::string_view action;
  int32_t dx;
  int32_t dy;
};

constexpr Move kMoves[] = {
    {"move-left", -kMoveStep, 0},
    {"move-right", kMoveStep, 0},
    {"move-up", 0, -kMoveStep},
    {"move-down", 0, kMoveStep},
};

int32_t offset(int32_t value, int32_t delta) {
  // The sum is formed in 64 bits and then clamped, so 2147483640 plus 45 gives 2147483647 rather
  // than overflowing a signed 32-bit value.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + delta, INT32_MIN, INT32_MAX));
}

// A missing window or a failed read or move leaves the overlay where it is.
void nudge_main_window(platform::WindowRegistry& windows, const Move& move) {
  platform::Window* main = windows.find(app::kMainWindowLabel);
  if (main == nullptr) return;
  common::best_effort("hotkeys", move.action, [&] {
    platform::Position p = main->outer_position();
    main->set_position({offset(p.x, move.dx), offset(p.y, move.dy)});
  });
}

void emit_action(platform::Emitter& emitter, std::string_view action) {
  try {
    emitter.emit(kShortcutEvent, std::string(action));
  } catch (const std::exception& e) {
    // Nobody to report to: the shortcut came from the keyboard, not a call.
    common::log::warning("hotkeys", std::string("could not send ") + kShortcutEvent + ": " + e.what());
  }
}

}  // namespace

int32_t on_shortcut_released(const HotkeyEvent& event, const AppHandle* handle) {
  if (!event.id || event.id->signature != kSignature) return kStatusOk;
  const Shortcut* shortcut = shortcut_by_id(event.id->id);
  if (handle == nullptr || shortcut == nullptr) return kStatusOk;

  // Matching by text makes rows 14 and 15 end here alike, before any event is sent.
  if (shortcut->action == "kill") {
    if (handle->shutdown_and_exit)
      handle->shutdown_and_exit();
    else
      app::shutdown_and_exit();
    return kStatusOk;
  }
  for (const Move& move : kMoves)
    if (shortcut->action == move.action && handle->windows != nullptr) nudge_main_window(*handle->windows, move);
  if (handle->emitter != nullptr) emit_action(*handle->emitter, shortcut->action);
  return kStatusOk;
}

}  // namespace hotkeys
