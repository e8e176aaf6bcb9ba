// The shortcut table as the desktop's GlobalShortcuts portal takes it, and
// its answer read back as the hotkey report. No D-Bus here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hotkeys/hotkey_report.h"
#include "hotkeys/shortcut_table.h"

namespace hotkeys::portal {

// One row as the portal binds it: a stable id, the text the desktop shows the
// user and the trigger the row asks for.
struct PortalShortcut {
  std::string id;
  std::string description;
  std::string preferred_trigger;
};

// What the portal answers for one bound shortcut.
struct BoundShortcut {
  std::string id;
  std::string trigger_description;
};

// The row's trigger in the XDG shortcuts notation ("CTRL+ALT+Return").
std::string preferred_trigger(const Shortcut& row, GrabStyle style);

// The portal's id of a row: its action, with the row's place among the rows
// of that action from the second one on ("zoom-in", "zoom-in-2").
std::string shortcut_id(const Shortcut& row);

// Every row, in table order.
std::vector<PortalShortcut> bind_request(GrabStyle style);

// The row behind a portal id; nullptr for an id that is not ours.
const Shortcut* row_for_shortcut_id(std::string_view id);

// One report per row, in table order: rows the desktop bound are registered
// with the trigger it shows; the others are not, with the Wayland status.
std::vector<HotkeyReport> bound_reports(const std::vector<BoundShortcut>& bound, GrabStyle style);

// The reports after the desktop changed some triggers (the user picked others).
std::vector<HotkeyReport> changed_reports(std::vector<HotkeyReport> reports, const std::vector<BoundShortcut>& changed);

}  // namespace hotkeys::portal
