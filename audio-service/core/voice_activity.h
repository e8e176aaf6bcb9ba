// Level meter and voice-activity decision, computed on 20 ms blocks.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace audio_service {

inline constexpr std::size_t block_samples = 320;  // 20 ms at 16 kHz

struct Block {
  std::vector<float> samples;  // block_samples long
  float rms = 0;
  bool voice = false;  // this block carries voice, hangover included
};

class VoiceActivity {
 public:
  // Voice is an RMS above `threshold`; it stays "speaking" for `hangover_blocks` after.
  explicit VoiceActivity(float threshold = 0.01f, int hangover_blocks = 20);

  // Splits the samples into whole blocks (the rest waits for the next call).
  std::vector<Block> push(std::span<const float> samples);

  // 0..1, like the browser meter: RMS x 8, falling back gently.
  float level() const { return level_; }
  bool speaking() const { return hangover_left_ > 0; }
  void reset();

 private:
  float threshold_;
  int hangover_blocks_;
  int hangover_left_ = 0;
  float level_ = 0;
  std::vector<float> pending_;
};

// Passes audio to the speech service only around voice: a short pre-roll so
// the first syllable is not cut, and a tail long enough for the service's
// endpoint detection to see the silence after an utterance.
class AudioGate {
 public:
  AudioGate(std::size_t preroll_blocks = 15, std::size_t tail_blocks = 60);

  // The samples to send now (possibly none).
  std::vector<float> push(const Block& block);
  bool open() const { return open_; }
  void reset();

 private:
  std::size_t preroll_blocks_;
  std::size_t tail_blocks_;
  bool open_ = false;
  std::size_t silent_blocks_ = 0;
  std::vector<std::vector<float>> preroll_;
};

}  // namespace audio_service
