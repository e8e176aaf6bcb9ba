// The capture-exclusion status record the UI reads and the shell announces.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace exclusion {

// One window's exclusion result. This build never produces one, but the
// record keeps room for it because the UI understands the shape.
struct WindowAffinity {
  std::string label;
  uint32_t affinity = 0;
  bool ok = false;
  std::string error;
  bool operator==(const WindowAffinity&) const = default;
};

struct CaptureStatus {
  bool requested = false;
  bool applied = false;
  std::string mode;
  bool supported = false;
  uint32_t os_build = 0;
  bool remote_session = false;
  std::vector<WindowAffinity> windows;
  std::string warning;
  uint8_t opacity_percent = 0;
  bool opacity_reverted = false;
  // Field by field; strings by content, windows element by element.
  bool operator==(const CaptureStatus&) const = default;
};

inline constexpr const char* kStatusEvent = "halcyra:capture-status";

// Shown whenever invisible mode is requested: the shell cannot keep the
// overlay out of other programs' screen sharing, only out of its own screenshots.
inline constexpr const char* kUnsupportedWarning =
    "macOS does not guarantee window exclusion from screen sharing. This window may be visible in "
    "recordings. Screen Vision excludes HalcyraAI from its own screenshots.";

// What this shell can honestly report for the given request: it alters no
// window's sharing setting, so nothing is ever applied.
CaptureStatus status_for(bool requested);

// JSON objects with the members in the record's order.
nlohmann::ordered_json to_json(const WindowAffinity& affinity);
nlohmann::ordered_json to_json(const CaptureStatus& status);

}  // namespace exclusion
