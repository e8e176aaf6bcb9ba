#include "core/reports.h"

#include <algorithm>

#include "halcyra/common/ready_record.h"

namespace audio_service {
namespace {

using nlohmann::json;

// Both channels hearing voice for most of the meeting's speech means the
// microphone picks up the speakers. Judged after 5 s of meeting voice.
constexpr std::uint64_t bleed_min_voice_blocks = 250;
constexpr std::uint64_t bleed_high_percent = 60;

// The helper's permission report: 3 allowed, 1 restricted, 2 denied.
constexpr int permission_allowed = 3;
constexpr int permission_restricted = 1;
constexpr int permission_denied = 2;

std::string privacy_value(std::optional<int> permission) {
  if (!permission) return "";
  if (*permission == permission_allowed) return "allow";
  if (*permission == permission_restricted || *permission == permission_denied) return "deny";
  return "";
}

std::string start_error(const ServiceSnapshot& s) {
  if (!s.helper_present && s.session_ever_started) return missing_helper_text;
  std::string text = s.system.start_error;
  if (!s.mic.start_error.empty() && s.mic.start_error != text) {
    text += text.empty() ? s.mic.start_error : "; " + s.mic.start_error;
  }
  return text;
}

std::string bleed_risk(const ServiceSnapshot& s) {
  if (s.system_voice_blocks < bleed_min_voice_blocks) return "unknown";
  return s.both_voice_blocks * 100 >= s.system_voice_blocks * bleed_high_percent ? "high" : "low";
}

// A channel whose capture is running or has failed: its outcome is known.
bool settled(const ChannelSnapshot& c) { return c.active || !c.start_error.empty(); }

// Capture is judged only once it has had its chance: between sessions and while
// the helpers are still starting nothing is missing yet, so the system check
// does not report meeting audio or the microphone as absent.
bool capture_started(const ServiceSnapshot& s) {
  return s.session_active && settled(s.system) && (!s.mic_transcription || settled(s.mic));
}

}  // namespace

json levels_report(const ServiceSnapshot& s) {
  return {
      {"mic", s.mic.active ? s.mic.level : 0.0},
      {"sys", s.system.active ? s.system.level : 0.0},
      {"mic_active", s.mic.active},
      {"sys_active", s.system.active},
      {"mic_device", s.mic.device},
      {"sys_device", s.system.device},
      {"mic_speaking", s.mic.active && s.mic.speaking},
      {"sys_speaking", s.system.active && s.system.speaking},
      {"last_voice_at", std::max(s.mic.last_voice_at, s.system.last_voice_at)},
  };
}

json diagnostics_report(const ServiceSnapshot& s) {
  json devices = json::array();
  json inputs = json::array();
  if (!s.system.device.empty()) {
    devices.push_back({{"name", s.system.device}, {"kind", "output"}, {"active", s.system.active}});
  }
  if (!s.mic.device.empty()) {
    devices.push_back({{"name", s.mic.device}, {"kind", "input"}, {"active", s.mic.active}});
    inputs.push_back(s.mic.device);
  }
  json open_errors = json::array();
  for (const auto& e : s.open_errors) {
    open_errors.push_back({{"device", e.device}, {"channel", e.channel}, {"message", e.message}, {"time", e.time}});
  }
  json audio = {
      {"backend", capture_started(s) ? "halcyra-capture" : "not started"},
      {"start_error", start_error(s)},
      {"loopback_supported", s.helper_present},
      {"loopback_count", s.system.active ? 1 : 0},
      {"devices", devices},
      {"mic", s.mic.device.empty() ? json(nullptr) : json{{"name", s.mic.device}}},
      {"inputs", inputs},
      {"open_errors", open_errors},
      {"bleed_risk", bleed_risk(s)},
      {"active_interviewer_device", s.system.device},
      {"default_output", s.system.device},
      {"sys_device", s.system.device},
  };
  const std::string privacy = privacy_value(s.microphone_permission);
  return {
      {"version", s.version},
      {"protocol", common::kReadyProtocol},
      {"build", s.build},
      // The product's platform name; the host it actually runs on is beside it.
      {"platform", "darwin"},
      {"host_platform", "linux"},
      {"frozen", true},
      {"runtime", s.runtime},
      {"pid", s.pid},
      {"uptime_s", s.uptime_s},
      {"session_active", s.session_active},
      {"mic_transcription", s.mic_transcription},
      {"language", s.language},
      {"audio", audio},
      {"mic_privacy", {{"global", privacy}, {"user", privacy}, {"desktop_apps", ""}}},
      {"speech",
       {{"interviewer", s.system.streaming},
        {"candidate", s.mic.streaming},
        {"interviewer_frames_sent", s.system.frames_sent},
        {"candidate_frames_sent", s.mic.frames_sent},
        {"grant_held", s.grant_held},
        {"ui_sockets", s.ui_sockets}}},
  };
}

}  // namespace audio_service
