// The desktop side's system-check record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "exclusion/capture_status.h"

namespace diagnostics {

// Members another operating system fills in stay at their constant values here.
struct NativeDiagnostics {
  std::string platform = "macos";
  std::string app_version;
  uint32_t os_build = 0;
  uint32_t os_ubr = 0;
  std::string os_display_version;
  std::string os_product = "macos";
  std::string webview2_version;  // the web engine's version; empty when unknown
  bool is_admin = false;
  std::string exe_path;
  bool path_has_non_ascii = false;
  bool path_has_spaces = false;
  std::string mic_privacy_global;
  std::string mic_privacy_user;
  std::string mic_privacy_desktop_apps;
  bool remote_session = false;
  double scale_factor = 1.0;
  // Ordered: the page reads these records member by member, in the order the commands answer them.
  nlohmann::ordered_json service;  // as audio_service_info answers
  exclusion::CaptureStatus capture;
  nlohmann::ordered_json hotkeys = nlohmann::ordered_json::array();  // as get_hotkey_report answers
  bool single_instance_conflict = false;
};

// The executable path as text and what the system check warns about: a byte
// of 128 or more, or the space character (only U+0020, not tabs).
struct PathFlags {
  std::string text;  // invalid UTF-8 replaced
  bool has_non_ascii = false;
  bool has_spaces = false;
};
PathFlags path_flags(std::string_view path_bytes);

// A JSON object with the members in the record's order.
nlohmann::ordered_json to_json(const NativeDiagnostics& report);

}  // namespace diagnostics
