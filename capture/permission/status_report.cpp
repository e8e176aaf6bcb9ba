#include "permission/status_report.h"

#include <nlohmann/json.hpp>

namespace permission {

std::string serialize_report(const PermissionReport& report) {
  // The backend name is a fixed value that the report's readers rely on.
  nlohmann::json json = {
      {"screen_recording", report.screen_recording},
      {"microphone", static_cast<int>(report.microphone)},
      {"backend", "ScreenCaptureKit / AVAudioEngine"},
  };
  return json.dump();
}

}  // namespace permission
