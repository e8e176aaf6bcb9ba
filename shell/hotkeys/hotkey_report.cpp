#include "hotkeys/hotkey_report.h"

namespace hotkeys {

HotkeyReport report_for(std::string action, std::string combo, int32_t status) {
  return HotkeyReport{std::move(action), std::move(combo), status == 0, static_cast<uint32_t>(status)};
}

nlohmann::ordered_json to_json(const HotkeyReport& report) {
  nlohmann::ordered_json out;
  out["action"] = report.action;
  out["combo"] = report.combo;
  out["registered"] = report.registered;
  out["error_code"] = report.error_code;
  return out;
}

nlohmann::ordered_json to_json(const std::vector<HotkeyReport>& reports) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& report : reports) out.push_back(to_json(report));
  return out;
}

}  // namespace hotkeys
