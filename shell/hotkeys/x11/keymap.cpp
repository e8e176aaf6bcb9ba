#include "hotkeys/x11/keymap.h"

#include <X11/keysym.h>

#include <utility>

namespace hotkeys::x11 {

std::optional<KeySym> keysym_for_macos_key(uint32_t macos_key_code) {
  static constexpr std::pair<uint32_t, KeySym> keys[] = {
      {36, XK_Return}, {123, XK_Left}, {126, XK_Up}, {124, XK_Right}, {125, XK_Down}, {29, XK_0},
      {0, XK_a},       {2, XK_d},      {4, XK_h},    {34, XK_i},      {37, XK_l},     {46, XK_m},
      {31, XK_o},      {12, XK_q},     {15, XK_r},   {1, XK_s},       {17, XK_t},     {13, XK_w},
      {69, XK_KP_Add}, {78, XK_KP_Subtract},         {24, XK_equal},  {27, XK_minus}, {44, XK_slash},
  };
  for (const auto& [code, keysym] : keys)
    if (code == macos_key_code) return keysym;
  return std::nullopt;
}

std::optional<unsigned> x_modifiers_for(uint32_t carbon_modifiers) {
  static constexpr std::pair<uint32_t, unsigned> bits[] = {
      {0x1000, ControlMask},  // controlKey
      {0x0200, ShiftMask},    // shiftKey
      {0x0800, Mod1Mask},     // optionKey: Alt
      {0x0100, Mod4Mask},     // cmdKey: Super
  };
  unsigned mask = 0;
  for (const auto& [carbon_bit, x_bit] : bits) {
    if ((carbon_modifiers & carbon_bit) == 0) continue;
    mask |= x_bit;
    carbon_modifiers &= ~carbon_bit;
  }
  if (carbon_modifiers != 0) return std::nullopt;
  return mask;
}

}  // namespace hotkeys::x11
