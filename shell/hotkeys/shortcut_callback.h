// What a released global shortcut does: "kill" ends the program, the four
// moves nudge the overlay, and every action except "kill" goes to the UI as
// "halcyra-shortcut".
#pragma once

#include <cstdint>
#include <functional>

#include "hotkeys/hotkey_backend.h"
#include "platform/emitter.h"
#include "platform/window.h"

namespace hotkeys {

inline constexpr const char* kShortcutEvent = "halcyra-shortcut";
// How far one move shortcut nudges the overlay, in physical pixels.
inline constexpr int32_t kMoveStep = 45;

// How the callback reaches the windows and the page.
struct AppHandle {
  platform::WindowRegistry* windows = nullptr;
  platform::Emitter* emitter = nullptr;
  std::function<void()> shutdown_and_exit;  // unset: app::shutdown_and_exit
};

// Handles one hot-key-released event; `handle` is null until registration
// stored one. Always reports the event as handled (0).
int32_t on_shortcut_released(const HotkeyEvent& event, const AppHandle* handle);

}  // namespace hotkeys
