// The fixed table of global shortcuts, registered in this order; a row's
// number is its hot-key id.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hotkeys {

// Carbon modifier masks: the keys are the physical Control key (not Command).
inline constexpr uint32_t kControlMask = 0x1000;
inline constexpr uint32_t kShiftMask = 0x0200;
inline constexpr uint32_t kOptionMask = 0x0800;                       // Alt
inline constexpr uint32_t kControlOnly = kControlMask;                // 4096
inline constexpr uint32_t kControlShift = kControlMask | kShiftMask;  // 4608

// The application's four-character signature "HlCy", as Carbon packs it.
inline constexpr uint32_t kSignature = (uint32_t{'H'} << 24) | (uint32_t{'l'} << 16) | (uint32_t{'C'} << 8) | 'y';

struct Shortcut {
  uint32_t id;              // 1..25, the row number
  std::string_view action;  // what the callback does or tells the UI
  std::string_view combo;   // text shown in the system check
  uint32_t virtual_key;     // portable virtual-key code shared with the UI
  bool shift;
  uint32_t modifiers() const { return shift ? kControlShift : kControlOnly; }
};

inline constexpr size_t kShortcutCount = 25;

// How the table is grabbed. On macOS applications use Command, so Control is
// free; on Linux Control belongs to every application (Ctrl+S, Ctrl+W, Ctrl+Q
// in any window), so each row is grabbed with Alt added unless the user asks
// for the table as written.
enum class GrabStyle { control_alt, as_written };

// HALCYRA_SHORTCUTS: "as-written" or "control-alt"; nullopt for anything else.
std::optional<GrabStyle> parse_grab_style(std::string_view setting);

// Whether the Control+Alt form leaves the row as written: Control+Alt on the
// keypad belongs to the X server itself (video-mode switching) and never
// reaches any client, so the keypad rows keep Control alone.
bool keeps_control_alone(const Shortcut& row);

// The row's combination text as grabbed: "Alt+" goes after "Ctrl+", as the
// page writes a combination with Alt held ("Ctrl+Alt+Shift+Q").
std::string combo_text(const Shortcut& row, GrabStyle style);
// The row's Carbon modifier mask as grabbed.
uint32_t grab_modifiers(const Shortcut& row, GrabStyle style);

const std::array<Shortcut, kShortcutCount>& shortcut_table();

// The row with this id, or nullptr when the id is outside 1..25.
const Shortcut* shortcut_by_id(uint32_t id);

// Translates a portable virtual-key code to the macOS key code that
// registration uses; nullopt for a key the table has no business with.
std::optional<uint32_t> macos_key_code(uint32_t virtual_key);

}  // namespace hotkeys
