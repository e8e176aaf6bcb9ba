// The outcome of one shortcut's registration, as the UI's system check reads it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hotkeys {

struct HotkeyReport {
  std::string action;
  std::string combo;
  bool registered = false;
  // The registration status read as unsigned 32 bits: -50 shows as 4294967246.
  uint32_t error_code = 0;
  // Bound by the desktop's shortcut service (a Wayland session), which may let
  // the user pick another trigger; `desktop_trigger` is the one the desktop shows.
  bool desktop_bound = false;
  std::string desktop_trigger;
  bool operator==(const HotkeyReport&) const = default;
};

HotkeyReport report_for(std::string action, std::string combo, int32_t status);
// A row the desktop bound, with the trigger it shows the user.
HotkeyReport desktop_report(std::string action, std::string combo, std::string trigger);

// Members in the order action, combo, registered, error_code, desktop_bound, desktop_trigger.
nlohmann::ordered_json to_json(const HotkeyReport& report);
nlohmann::ordered_json to_json(const std::vector<HotkeyReport>& reports);

}  // namespace hotkeys
