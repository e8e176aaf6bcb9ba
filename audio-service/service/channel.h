// Everything the service keeps for one audio source.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/audio_clock.h"
#include "core/clip_buffer.h"
#include "core/pcm.h"
#include "core/speech_link.h"
#include "core/speech_protocol.h"
#include "core/voice_activity.h"
#include "halcyra/common/backoff.h"
#include "io/capture_process.h"
#include "io/speech_client.h"

namespace audio_service {

struct Channel {
  // A helper that fails is started again after 0.5 s, doubling to 30 s.
  static constexpr Ms first_restart{500};
  static constexpr Ms restart_ceiling{30000};

  Channel(std::string speaker_name, std::string source_name, VoiceSettings voice)
      : speaker(std::move(speaker_name)), source(std::move(source_name)), vad(voice) {}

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
  common::Backoff restart_backoff{first_restart, restart_ceiling};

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
  std::deque<GatedAudio> waiting_audio;  // gated audio held while the session opens
  std::size_t waiting_samples = 0;
  AudioClock clock;  // when the audio of this session's stream was heard
  TranscriptAssembler assembler;
  std::uint64_t frames_sent = 0;
};

}  // namespace audio_service
