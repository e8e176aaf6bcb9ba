/*
 * Translates between the shortcut table and the portal's view of it. On the way out, each row
 * becomes an id, a description and a trigger text; on the way back, an id is matched to its row
 * and the row's report is updated. Ids are derived from the row's action and its place among rows
 * of the same action, so reordering such rows changes which id belongs to which row.
 */
#include "hotkeys/portal/shortcut_binding.h"

#include <map>

#include "hotkeys/hotkey_backend.h"

namespace hotkeys::portal {
namespace {

// xkb key names for the table's virtual keys.
std::string_view key_name(uint32_t virtual_key) {
  switch (virtual_key) {
    case 13:
      return "Return";
    case 37:
      return "Left";
    case 38:
      return "Up";
    case 39:
      return "Right";
    case 40:
      return "Down";
    case 48:
      return "0";
    case 107:
      return "KP_Add";
    case 109:
      return "KP_Subtract";
    case 187:
      return "equal";
    case 189:
      return "minus";
    case 191:
      return "slash";
    default:
      // An empty name tells key_text to treat the key as a letter.
      return {};
  }
}

// Any key not named above must be an upper-case letter code: 77 (M) gives 77 - 65 + 97 = 109,
// which is m. A new table row with another kind of key needs a case in key_name first.
std::string key_text(uint32_t virtual_key) {
  std::string_view named = key_name(virtual_key);
  if (!named.empty()) return std::string(named);
  // Letters: the lower-case key name, as xkb names the unshifted key.
  return std::string(1, static_cast<char>(virtual_key - 'A' + 'a'));
}

std::string_view description_of(std::string_view action) {
  static const std::map<std::string_view, std::string_view> texts = {
      {"assist", "Get Cue"},
      {"mic", "Microphone mute"},
      {"screen", "Screen Vision"},
      {"smart", "Smart Mode"},
      {"invisible", "Invisible Mode"},
      {"mode", "Next interview mode"},
      {"context", "Context & reference documents"},
      {"shortcuts", "Show the shortcuts"},
      {"reset", "Reset the session"},
      {"autofollow", "Auto-follow"},
      {"logout", "Sign out"},
      {"kill", "Emergency stop"},
      {"move-left", "Move the overlay left"},
      {"move-up", "Move the overlay up"},
      {"move-right", "Move the overlay right"},
      {"move-down", "Move the overlay down"},
      {"zoom-in", "Larger text"},
      {"zoom-out", "Smaller text"},
      {"zoom-reset", "Default text size"},
  };
  auto it = texts.find(action);
  // An action without a text is shown under its own name. The returned view then refers to the
  // caller's string.
  return it == texts.end() ? action : it->second;
}

// 1 for the first row of its action, 2 for the second, and so on.
int place_among_its_action(const Shortcut& row) {
  int place = 0;
  for (const Shortcut& other : shortcut_table()) {
    // Counting comes before the stop, so the row itself is included and the first one gets 1.
    if (other.action == row.action) ++place;
    if (other.id == row.id) break;
  }
  return place;
}

}  // namespace

// Modifiers are written in a fixed order whatever the mask: control and shift with key 107 gives
// CTRL+SHIFT+KP_Add.
std::string preferred_trigger(const Shortcut& row, GrabStyle style) {
  const uint32_t modifiers = grab_modifiers(row, style);
  std::string text;
  if (modifiers & kControlMask) text += "CTRL+";
  if (modifiers & kOptionMask) text += "ALT+";
  if (modifiers & kShiftMask) text += "SHIFT+";
  return text + key_text(row.virtual_key);
}

std::string shortcut_id(const Shortcut& row) {
  const int place = place_among_its_action(row);
  std::string id(row.action);
  return place > 1 ? id + "-" + std::to_string(place) : id;
}

std::vector<PortalShortcut> bind_request(GrabStyle style) {
  std::vector<PortalShortcut> shortcuts;
  for (const Shortcut& row : shortcut_table()) {
    std::string description(description_of(row.action));
    // Rows sharing an action would otherwise look identical to the user, so later ones also show
    // their combination.
    if (place_among_its_action(row) > 1) description += " (" + combo_text(row, style) + ")";
    shortcuts.push_back({shortcut_id(row), std::move(description), preferred_trigger(row, style)});
  }
  return shortcuts;
}

const Shortcut* row_for_shortcut_id(std::string_view id) {
  // Rebuilds each row's id and compares, so this lookup cannot drift from shortcut_id.
  for (const Shortcut& row : shortcut_table())
    if (shortcut_id(row) == id) return &row;
  return nullptr;
}

std::vector<HotkeyReport> bound_reports(const std::vector<BoundShortcut>& bound, GrabStyle style) {
  std::vector<HotkeyReport> reports;
  // Every row starts as unregistered with the Wayland status, then the bound ones are overwritten.
  for (const Shortcut& row : shortcut_table())
    reports.push_back(report_for(std::string(row.action), combo_text(row, style), kStatusWaylandSession));
  return changed_reports(std::move(reports), bound);
}

std::vector<HotkeyReport> changed_reports(std::vector<HotkeyReport> reports,
                                          const std::vector<BoundShortcut>& changed) {
  for (const BoundShortcut& shortcut : changed) {
    const Shortcut* row = row_for_shortcut_id(shortcut.id);
    // Row ids serve as one-based positions: id 3 updates reports[2]. The size check skips the
    // change when the report list is shorter than the table, for instance still empty.
    if (row == nullptr || row->id > reports.size()) continue;
    HotkeyReport& report = reports[row->id - 1];
    // Keeps the row's action and combination but clears its error code and marks it registered, so
    // a row that was unbound before becomes bound.
    report = desktop_report(report.action, report.combo, shortcut.trigger_description);
  }
  return reports;
}

}  // namespace hotkeys::portal
