/*
 * Keeps the shortcut rows and answers questions about them without changing any state: which row
 * an id means, and which text, modifier mask and macOS key code belong to a row. The text and the
 * mask both ask adds_alt, so what is reported and what is grabbed agree on Alt.
 */
#include "hotkeys/shortcut_table.h"

#include <utility>

namespace hotkeys {

// The rows must stay in id order without gaps, because shortcut_by_id takes row id - 1 by position
// and never compares the stored id.
const std::array<Shortcut, kShortcutCount>& shortcut_table() {
  static constexpr std::array<Shortcut, kShortcutCount> table{{
      {1, "assist", "Ctrl+Enter", 13, false},
      {2, "mic", "Ctrl+M", 77, false},
      {3, "screen", "Ctrl+S", 83, false},
      {4, "smart", "Ctrl+D", 68, false},
      {5, "invisible", "Ctrl+I", 73, false},
      {6, "invisible", "Ctrl+H", 72, false},
      {7, "mode", "Ctrl+T", 84, false},
      {8, "context", "Ctrl+O", 79, false},
      {9, "shortcuts", "Ctrl+/", 191, false},
      {10, "reset", "Ctrl+W", 87, false},
      {11, "reset", "Ctrl+R", 82, false},
      {12, "autofollow", "Ctrl+Shift+A", 65, true},
      {13, "logout", "Ctrl+Shift+L", 76, true},
      {14, "kill", "Ctrl+Q", 81, false},
      {15, "kill", "Ctrl+Shift+Q", 81, true},
      {16, "move-left", "Ctrl+Shift+Left", 37, true},
      {17, "move-up", "Ctrl+Shift+Up", 38, true},
      {18, "move-right", "Ctrl+Shift+Right", 39, true},
      {19, "move-down", "Ctrl+Shift+Down", 40, true},
      {20, "zoom-in", "Ctrl+=", 187, false},
      {21, "zoom-out", "Ctrl+-", 189, false},
      {22, "zoom-reset", "Ctrl+0", 48, false},
      {23, "zoom-in", "Ctrl+Shift+=", 187, true},
      // The text keeps the UI's spelling even though the key is the keypad plus.
      {24, "zoom-in", "Ctrl+Num+", 107, false},
      {25, "zoom-out", "Ctrl+Num-", 109, false},
  }};
  return table;
}

std::optional<GrabStyle> parse_grab_style(std::string_view setting) {
  if (setting == "as-written") return GrabStyle::as_written;
  if (setting == "control-alt") return GrabStyle::control_alt;
  return std::nullopt;
}

bool keeps_control_alone(const Shortcut& row) { return row.virtual_key == 107 || row.virtual_key == 109; }

namespace {
bool adds_alt(const Shortcut& row, GrabStyle style) {
  return style == GrabStyle::control_alt && !keeps_control_alone(row);
}
}  // namespace

// The insertion point is a fixed five characters in, so each row's text has to begin with "Ctrl+".
// Row 15 turns from Ctrl+Shift+Q into Ctrl+Alt+Shift+Q.
std::string combo_text(const Shortcut& row, GrabStyle style) {
  std::string text(row.combo);
  if (adds_alt(row, style)) text.insert(std::string_view("Ctrl+").size(), "Alt+");
  return text;
}

// With Alt added, row 15 gives 0x1200 | 0x0800 = 0x1A00; row 24 stays at 0x1000.
uint32_t grab_modifiers(const Shortcut& row, GrabStyle style) {
  return row.modifiers() | (adds_alt(row, style) ? kOptionMask : 0);
}

const Shortcut* shortcut_by_id(uint32_t id) {
  // Id 0 has to be refused before the subtraction, which would wrap around in unsigned arithmetic.
  if (id < 1 || id > kShortcutCount) return nullptr;
  return &shortcut_table()[id - 1];
}

// Virtual key 65 has the macOS code 0, so a missing key needs nullopt; zero would be taken for a
// real code.
std::optional<uint32_t> macos_key_code(uint32_t virtual_key) {
  static constexpr std::pair<uint32_t, uint32_t> codes[] = {
      {13, 36}, {37, 123}, {38, 126}, {39, 124}, {40, 125}, {48, 29},  {65, 0},   {68, 2},
      {72, 4},  {73, 34},  {76, 37},  {77, 46},  {79, 31},  {81, 12},  {82, 15},  {83, 1},
      {84, 17}, {87, 13},  {107, 69}, {109, 78}, {187, 24}, {189, 27}, {191, 44},
  };
  for (const auto& [virtual_code, macos_code] : codes)
    if (virtual_code == virtual_key) return macos_code;
  return std::nullopt;
}

}  // namespace hotkeys
