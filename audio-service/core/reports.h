// GET /levels and GET /diagnostics as pure functions of what the service
// knows at one moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace audio_service {

inline constexpr const char* missing_helper_text = "The macOS capture helper is missing. Reinstall HalcyraAI.";

struct ChannelSnapshot {
  bool active = false;  // the helper said it captures
  float level = 0;
  bool speaking = false;
  std::string device;
  double last_voice_at = 0;  // epoch seconds, 0: never
  std::string start_error;   // why the last start or run failed; empty while fine
  bool streaming = false;
  std::uint64_t frames_sent = 0;
};

struct OpenError {
  std::string device;
  std::string channel;  // "interviewer" or "candidate"
  std::string message;
  double time = 0;  // epoch seconds
};

struct ServiceSnapshot {
  std::string version;
  std::string build;
  std::string runtime;
  long pid = 0;
  double uptime_s = 0;
  ChannelSnapshot system;  // meeting audio, "interviewer"
  ChannelSnapshot mic;     // microphone, "candidate"
  bool helper_present = false;
  bool session_active = false;
  bool session_ever_started = false;
  bool mic_transcription = false;
  std::string language;
  bool grant_held = false;
  std::size_t ui_sockets = 0;
  std::optional<int> microphone_permission;  // from the helper's permission report
  std::vector<OpenError> open_errors;
  std::uint64_t system_voice_blocks = 0;  // meeting blocks with voice
  std::uint64_t both_voice_blocks = 0;    // ... while the microphone heard voice too
};

nlohmann::json levels_report(const ServiceSnapshot& snapshot);
nlohmann::json diagnostics_report(const ServiceSnapshot& snapshot);

}  // namespace audio_service
