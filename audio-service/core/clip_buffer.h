// The recent audio of one channel since the last clear, for GET /audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace audio_service {

inline constexpr std::size_t default_clip_seconds = 180;

class ClipBuffer {
 public:
  explicit ClipBuffer(std::size_t max_samples = default_clip_seconds * 16000);

  // Oldest samples fall out once the buffer is full.
  void append(std::span<const float> samples);
  void clear() { samples_.clear(); }
  std::size_t size() const { return samples_.size(); }

  // A WAV file of everything held, or empty when nothing is held.
  std::string to_wav() const;

 private:
  std::size_t max_samples_;
  std::deque<std::int16_t> samples_;
};

// Canonical 44-byte header: PCM, mono, 16 kHz, 16 bits.
std::string wav_header(std::uint32_t data_bytes);

}  // namespace audio_service
