// Translating the Carbon-style key codes and modifier masks the shortcut
// table registers with into X11 key symbols and modifier masks.
#pragma once

#include <X11/X.h>

#include <cstdint>
#include <optional>

namespace hotkeys::x11 {

// The X key symbol for a macOS key code; nullopt for a key we do not map.
std::optional<KeySym> keysym_for_macos_key(uint32_t macos_key_code);

// The X modifier mask for a Carbon modifier mask (Control, Shift, Option,
// Command); nullopt when it holds any other bit.
std::optional<unsigned> x_modifiers_for(uint32_t carbon_modifiers);

}  // namespace hotkeys::x11
