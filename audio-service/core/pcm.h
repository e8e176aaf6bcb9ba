// Sample conversion and the framing of audio sent to the speech service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio_service {

inline constexpr int sample_rate = 16000;
inline constexpr std::size_t max_frame_bytes = 3200;  // 100 ms of 16-bit mono
inline constexpr std::size_t min_frame_bytes = 640;   // 20 ms

// Clamps to -1..1; negative values scale by 32768, positive by 32767.
std::int16_t to_s16(float sample);

// Appends samples as signed 16-bit little-endian bytes.
void append_s16le(std::string& out, std::span<const float> samples);

// Turns a byte stream into frames of at most max_frame_bytes, each an even
// number of bytes. A frame leaves as soon as min_frame_bytes are waiting.
class FrameChunker {
 public:
  void push(std::string_view bytes);
  std::vector<std::string> take_frames();
  // Everything left (even count), for a flush.
  std::string take_rest();
  std::size_t pending() const { return buffer_.size(); }
  void clear() { buffer_.clear(); }

 private:
  std::string buffer_;
};

// Reassembles 32-bit float little-endian samples from reads of any size.
class F32Decoder {
 public:
  std::vector<float> push(std::span<const char> bytes);

 private:
  char partial_[4] = {};
  std::size_t partial_size_ = 0;
};

}  // namespace audio_service
