// "status": the capture permissions, as one compact JSON object.
#pragma once

#include <string>

namespace permission {

// Microphone authorization as the platform reports it.
enum class MicrophoneAuthorization { not_determined = 0, restricted = 1, denied = 2, authorized = 3 };

struct PermissionReport {
  bool screen_recording = false;
  MicrophoneAuthorization microphone = MicrophoneAuthorization::not_determined;
};

// {"screen_recording":…,"microphone":…,"backend":"ScreenCaptureKit / AVAudioEngine"}, no line feed.
std::string serialize_report(const PermissionReport& report);

}  // namespace permission
