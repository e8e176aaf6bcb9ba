// Everything the service keeps for one audio source: its capture runs, the
// levels and voice gate over its audio, its clip and its speech session.
#pragma once

#include <memory>
#include <string>

#include "core/clip_buffer.h"
#include "core/voice_activity.h"
#include "service/capture_runner.h"
#include "service/speech_session.h"

namespace audio_service {

struct Channel {
  Channel(std::string speaker_name, std::string source_name, VoiceSettings voice)
      : speaker(std::move(speaker_name)), source(std::move(source_name)), vad(voice) {}

  std::string speaker;  // "interviewer" or "candidate"
  std::string source;   // the helper's command: "system" or "mic"
  VoiceActivity vad;
  AudioGate gate;
  ClipBuffer clip;
  bool speaking = false;
  double last_voice_at = 0;  // epoch seconds
  std::unique_ptr<CaptureRunner> capture;
  std::unique_ptr<SpeechSession> speech;
};

}  // namespace audio_service
