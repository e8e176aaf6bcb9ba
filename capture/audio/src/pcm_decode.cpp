/*
 * Turns interleaved samples of each supported encoding into floats and averages the channels of a
 * frame into one value. decode_to_mono picks a plain copying reader for f32le on a little-endian
 * host and read_sample otherwise; both run through mix_down, which walks the input strictly in
 * order.
 */
#include "pcm_decode.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace capture::audio {
namespace {

// The first byte is the lowest: 0x34, 0x12 gives 0x1234. With n below 4 the upper bits stay zero,
// so the sign still has to be extended.
std::uint32_t load_le(const unsigned char* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{p[i]} << (8 * i);
  return v;
}

std::uint32_t load_be(const unsigned char* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Sign-extends the low `bits` bits of `v`.
std::int32_t sign_extend(std::uint32_t v, int bits) {
  // Moves the sample's sign bit up to bit 31, then shifts back arithmetically: 16-bit 0xFFFF
  // becomes 0xFFFF0000, then -1.
  const int shift = 32 - bits;
  return static_cast<std::int32_t>(v << shift) >> shift;
}

// Divides in double because a 32-bit sample can exceed a float's 24-bit precision; the 64-bit one
// is needed for 1 << 31. For 16 bits, 0x8000 gives -1 and 0x4000 gives 0.5.
float integer_sample(std::uint32_t raw, int bits) {
  return static_cast<float>(static_cast<double>(sign_extend(raw, bits)) /
                            static_cast<double>(std::int64_t{1} << (bits - 1)));
}

float read_sample(SampleType type, const unsigned char* p) {
  switch (type) {
    case SampleType::u8:
      // Unsigned samples rest at 128: 0 gives -1, 128 gives 0 and 192 gives 0.5.
      return (static_cast<float>(p[0]) - 128.0F) / 128.0F;
    case SampleType::s16le:
      return integer_sample(load_le(p, 2), 16);
    case SampleType::s16be:
      return integer_sample(load_be(p, 2), 16);
    case SampleType::s24le:
      return integer_sample(load_le(p, 3), 24);
    case SampleType::s24be:
      return integer_sample(load_be(p, 3), 24);
    case SampleType::s24_32le:
      return integer_sample(load_le(p, 4) & 0xFFFFFFu, 24);
    case SampleType::s24_32be:
      return integer_sample(load_be(p, 4) & 0xFFFFFFu, 24);
    case SampleType::s32le:
      return integer_sample(load_le(p, 4), 32);
    case SampleType::s32be:
      return integer_sample(load_be(p, 4), 32);
    case SampleType::f32le:
      return std::bit_cast<float>(load_le(p, 4));
    case SampleType::f32be:
      return std::bit_cast<float>(load_be(p, 4));
  }
  return 0.0F;
}

template <typename ReadSample>
void mix_down(const unsigned char* in, std::size_t frames, std::uint32_t channels, std::size_t sample_bytes,
              ReadSample read, float* mono) {
  // Needs at least one channel. Stereo 0.5 and -0.25 average to 0.125.
  const float scale = 1.0F / static_cast<float>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0F;
    for (std::uint32_t c = 0; c < channels; ++c) {
      sum += read(in);
      in += sample_bytes;
    }
    mono[f] = sum * scale;
  }
}

}  // namespace

void decode_to_mono(const PcmFormat& format, std::span<const std::byte> input, std::size_t frames, float* mono) {
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t sample_bytes = bytes_per_sample(format.type);
  if (format.type == SampleType::f32le && std::endian::native == std::endian::little) {
    // The common case from the sound server: no per-sample decoding needed.
    mix_down(
        in, frames, format.channels, sample_bytes,
        [](const unsigned char* p) {
          float v;
          // Copies the bytes, since `p` need not be aligned for a float.
          std::memcpy(&v, p, sizeof v);
          return v;
        },
        mono);
    return;
  }
  const SampleType type = format.type;
  mix_down(
      in, frames, format.channels, sample_bytes, [type](const unsigned char* p) { return read_sample(type, p); }, mono);
}

}  // namespace capture::audio
