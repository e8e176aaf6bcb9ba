// Translating the Carbon-style key codes and modifier masks the shortcut
// table registers with into X11 keys and modifier masks.
//
// The table's keys are positions on the keyboard, not characters: Ctrl+= is
// the key right of 0 on a US keyboard, whatever a German layout prints on it.
// So keys are named by position (XKB key names, "AE12"), never by key symbol.
#pragma once

#include <X11/X.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace hotkeys::x11 {

struct KeyPosition {
  std::string_view xkb_name;  // "AE12": the XKB name of the position
  unsigned evdev_keycode;     // the Linux input code of the same position
  // The X keycode under the evdev keycodes every current X server uses,
  // for when the server cannot name its keys.
  unsigned x_keycode() const { return evdev_keycode + 8; }
};

// The position of a macOS key code; nullopt for a key we do not map.
std::optional<KeyPosition> key_position_for_macos_key(uint32_t macos_key_code);

// The X modifier mask for a Carbon modifier mask (Control, Shift, Option,
// Command), with Alt on `alt_mask`; nullopt when it holds any other bit.
std::optional<unsigned> x_modifiers_for(uint32_t carbon_modifiers, unsigned alt_mask = Mod1Mask);

}  // namespace hotkeys::x11
