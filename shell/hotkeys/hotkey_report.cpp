/*
 * Builds the report row for a shortcut, either from a registration status or from a trigger the
 * desktop bound, and turns rows into JSON for the UI.
 */
#include "hotkeys/hotkey_report.h"

namespace hotkeys {

HotkeyReport report_for(std::string action, std::string combo, int32_t status) {
  // Zero alone counts as registered. The cast wraps negative statuses modulo 2^32, so -9891
  // becomes 4294957405.
  return HotkeyReport{std::move(action), std::move(combo), status == 0, static_cast<uint32_t>(status), false, {}};
}

HotkeyReport desktop_report(std::string action, std::string combo, std::string trigger) {
  return HotkeyReport{std::move(action), std::move(combo), true, 0, true, std::move(trigger)};
}

nlohmann::ordered_json to_json(const HotkeyReport& report) {
  nlohmann::ordered_json out;
  out["action"] = report.action;
  out["combo"] = report.combo;
  out["registered"] = report.registered;
  out["error_code"] = report.error_code;
  out["desktop_bound"] = report.desktop_bound;
  out["desktop_trigger"] = report.desktop_trigger;
  return out;
}

nlohmann::ordered_json to_json(const std::vector<HotkeyReport>& reports) {
  // Starting from an explicit array makes an empty list serialise as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& report : reports) out.push_back(to_json(report));
  return out;
}

}  // namespace hotkeys
