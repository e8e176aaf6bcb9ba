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
  bool operator==(const HotkeyReport&) const = default;
};

HotkeyReport report_for(std::string action, std::string combo, int32_t status);

// Members in the order action, combo, registered, error_code.
nlohmann::ordered_json to_json(const HotkeyReport& report);
nlohmann::ordered_json to_json(const std::vector<HotkeyReport>& reports);

}  // namespace hotkeys
