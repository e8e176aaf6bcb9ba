// Everything the service keeps for one audio source.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clip_buffer.h"
#include "core/pcm.h"
#include "core/speech_link.h"
#include "core/speech_protocol.h"
#include "core/voice_activity.h"
#include "io/capture_process.h"
#include "io/speech_client.h"

namespace audio_service {

struct Channel {
  Channel(std::string speaker_name, std::string source_name)
      : speaker(std::move(speaker_name)), source(std::move(source_name)) {}

  std::string speaker;  // "interviewer" or "candidate"
  std::string source;   // the helper's command: "system" or "mic"

  // Capture
  std::unique_ptr<CaptureProcess> capture;
  std::uint64_t capture_run = 0;  // events of older runs are ignored
  bool capture_ready = false;     // the helper said it captures
  std::string device;             // from the helper's ready line
  std::string last_line;          // the helper's last notice, for error reports
  std::string start_error;
  Ms restart_at{0};
  int restart_failures = 0;

  // Audio
  VoiceActivity vad;
  AudioGate gate;
  FrameChunker chunker;
  ClipBuffer clip;
  bool speaking = false;
  double last_voice_at = 0;  // epoch seconds

  // Speech
  SpeechLink link;
  std::shared_ptr<SpeechClient> client;
  std::uint64_t client_run = 0;
  std::string waiting_audio;  // gated audio held while the session opens
  TranscriptAssembler assembler;
  std::uint64_t frames_sent = 0;
};

}  // namespace audio_service
