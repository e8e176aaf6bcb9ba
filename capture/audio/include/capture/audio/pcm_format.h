// Describes the raw PCM buffers that reach the audio sink.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capture::audio {

// Sample encodings the sink decodes itself; anything else is converted to
// f32le by the audio server before it reaches us.
enum class SampleType {
  u8,
  s16le,
  s16be,
  s24le,
  s24be,
  s24_32le,  // 24 significant bits in the low three bytes of a 32-bit word
  s24_32be,
  s32le,
  s32be,
  f32le,
  f32be,
};

struct PcmFormat {
  SampleType type = SampleType::f32le;
  std::uint32_t rate = 0;      // frames per second
  std::uint32_t channels = 0;  // interleaved

  bool operator==(const PcmFormat&) const = default;
};

std::size_t bytes_per_sample(SampleType type);
std::size_t bytes_per_frame(const PcmFormat& format);

// What the sink produces: 32-bit float, 16000 Hz, one channel.
inline constexpr std::uint32_t target_rate = 16000;

}  // namespace capture::audio
