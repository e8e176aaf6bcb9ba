/*
 * Turns Carbon-style key codes and modifier masks into X11 terms through two fixed tables. Both
 * lookups refuse rather than approximate: an unlisted key or an unknown modifier bit gives
 * nullopt, which register_hot_key reports as an unsupported key.
 */
#include "hotkeys/x11/keymap.h"

#include <utility>

namespace hotkeys::x11 {

std::optional<KeyPosition> key_position_for_macos_key(uint32_t macos_key_code) {
  // The XKB name and evdev code in a row must mean the same position, because keycode_at uses the
  // number when the server does not list the name. Code 24 gives AE12 and 13, so the fallback X
  // keycode is 13 + 8 = 21.
  static constexpr std::pair<uint32_t, KeyPosition> keys[] = {
      {36, {"RTRN", 28}},  // Return
      {123, {"LEFT", 105}}, {126, {"UP", 103}}, {124, {"RGHT", 106}}, {125, {"DOWN", 108}}, {29, {"AE10", 11}},  // 0
      {0, {"AC01", 30}},                                                                                         // A
      {2, {"AC03", 32}},                                                                                         // D
      {4, {"AC06", 35}},                                                                                         // H
      {34, {"AD08", 23}},                                                                                        // I
      {37, {"AC09", 38}},                                                                                        // L
      {46, {"AB07", 50}},                                                                                        // M
      {31, {"AD09", 24}},                                                                                        // O
      {12, {"AD01", 16}},                                                                                        // Q
      {15, {"AD04", 19}},                                                                                        // R
      {1, {"AC02", 31}},                                                                                         // S
      {17, {"AD05", 20}},                                                                                        // T
      {13, {"AD02", 17}},                                                                                        // W
      {69, {"KPAD", 78}},  // keypad +
      {78, {"KPSU", 74}},  // keypad -
      {24, {"AE12", 13}},  // =
      {27, {"AE11", 12}},  // -
      {44, {"AB10", 53}},  // /
  };
  for (const auto& [code, position] : keys)
    if (code == macos_key_code) return position;
  return std::nullopt;
}

std::optional<unsigned> x_modifiers_for(uint32_t carbon_modifiers, unsigned alt_mask) {
  // Built on each call because alt_mask is a parameter: the backend passes the modifier it found
  // for Alt on this server.
  const std::pair<uint32_t, unsigned> bits[] = {
      {0x1000, ControlMask},  // controlKey
      {0x0200, ShiftMask},    // shiftKey
      {0x0800, alt_mask},     // optionKey: Alt
      {0x0100, Mod4Mask},     // cmdKey: Super
  };
  unsigned mask = 0;
  for (const auto& [carbon_bit, x_bit] : bits) {
    if ((carbon_modifiers & carbon_bit) == 0) continue;
    mask |= x_bit;
    carbon_modifiers &= ~carbon_bit;
  }
  // Matched bits were cleared above, so a remainder has no X counterpart, and ignoring it would
  // grab a different combination than requested. 0x1100 gives ControlMask | Mod4Mask with nothing
  // left; 0x1400 leaves 0x0400 and is refused.
  if (carbon_modifiers != 0) return std::nullopt;
  return mask;
}

}  // namespace hotkeys::x11
