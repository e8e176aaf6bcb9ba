// Level meter and voice-activity decision, computed on 20 ms blocks.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace audio_service {

inline constexpr std::size_t block_samples = 320;  // 20 ms at 16 kHz

struct Block {
  std::vector<float> samples;  // block_samples long
  float rms = 0;
  bool voice = false;      // this block carries voice, hangover included
  double captured_at = 0;  // epoch seconds of the first sample
};

inline constexpr double default_voice_threshold_db = 12;

struct VoiceSettings {
  // How far above the room's noise floor a block must rise to be voice.
  double threshold_db = default_voice_threshold_db;
  int hangover_blocks = 20;  // "speaking" lasts this long after the last voice (400 ms)
};

// Voice is judged against the room's noise floor, not a fixed level, so quiet
// speech in a quiet room counts as much as loud speech in a loud one. The
// floor follows quieter blocks at once and louder ones only slowly, so speech
// itself does not raise it.
class VoiceActivity {
 public:
  static constexpr double silence_db = -80;                // the floor never goes below: digital silence
  static constexpr double loudest_floor_db = -45;          // nor above: a room this loud still hears voice
  static constexpr double initial_floor_db = -60;          // until the room has been heard
  static constexpr double floor_rise_db_per_block = 0.02;  // 1 dB per second

  explicit VoiceActivity(VoiceSettings settings = {});

  // Splits the samples into whole blocks (the rest waits for the next call).
  // `first_sample_at` is the capture time of samples[0], in epoch seconds.
  std::vector<Block> push(std::span<const float> samples, double first_sample_at = 0);

  // 0..1, like the browser meter: RMS x 8, falling back gently.
  float level() const { return level_; }
  bool speaking() const { return hangover_left_ > 0; }
  double noise_floor_db() const { return floor_db_; }
  void reset();

 private:
  VoiceSettings settings_;
  double floor_db_ = initial_floor_db;
  int hangover_left_ = 0;
  float level_ = 0;
  std::vector<float> pending_;
  double pending_at_ = 0;
};

// Passes audio to the speech service only around voice: a short pre-roll so
// the first syllable is not cut, and a tail long enough for the service's
// endpoint detection to see the silence after an utterance.
struct GatedAudio {
  std::vector<float> samples;
  double captured_at = 0;  // of samples[0]
};

class AudioGate {
 public:
  AudioGate(std::size_t preroll_blocks = 15, std::size_t tail_blocks = 60);

  // The samples to send now (possibly none), contiguous in time.
  GatedAudio push(const Block& block);
  bool open() const { return open_; }
  void reset();

 private:
  std::size_t preroll_blocks_;
  std::size_t tail_blocks_;
  bool open_ = false;
  std::size_t silent_blocks_ = 0;
  std::vector<Block> preroll_;
};

}  // namespace audio_service
