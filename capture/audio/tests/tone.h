// Test signals and the measurements the audio tests make on them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "capture/audio/pcm_format.h"

namespace capture::audio::testing {

// A sine of `frequency` Hz, `frames` frames long, at `rate`, as mono floats.
inline std::vector<float> sine(double frequency, std::uint32_t rate, std::size_t frames, double amplitude = 0.5,
                               std::size_t start_frame = 0) {
  // start_frame moves the phase, so a tone can be made in pieces: 480 frames from 0 followed by
  // 480 from start_frame 480 equal one run of 960.
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[i] = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(start_frame + i) / rate));
  }
  return out;
}

// Encodes mono floats into `format`, the same value on every channel.
inline std::vector<std::byte> encode(const std::vector<float>& mono, const PcmFormat& format) {
  const std::size_t bps = bytes_per_sample(format.type);
  std::vector<std::byte> out(mono.size() * bps * format.channels);
  std::byte* p = out.data();
  for (float v : mono) {
    for (std::uint32_t c = 0; c < format.channels; ++c) {
      // Holds the sample's bit pattern in its low bytes. Samples must lie within -1.0 to 1.0,
      // since nothing clamps them.
      std::uint32_t bits = 0;
      switch (format.type) {
        case SampleType::u8:
          // Silence sits at 128: 0.0 gives 128, 1.0 gives 255 and -1.0 gives 1.
          bits = static_cast<std::uint32_t>(std::lround(v * 127.0F) + 128);
          break;
        case SampleType::s16le:
        case SampleType::s16be:
          // Going through int32_t keeps the two's complement pattern: -0.5 rounds to -16384, whose
          // low 16 bits are 0xC000.
          bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 32767.0F)));
          break;
        case SampleType::s24le:
        case SampleType::s24be:
        case SampleType::s24_32le:
        case SampleType::s24_32be:
          // The mask drops the sign extension: -1.0 gives -8388607, stored as 0x800001, so a
          // fourth byte would be zero.
          bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 8388607.0F))) & 0xFFFFFFu;
          break;
        case SampleType::s32le:
        case SampleType::s32be:
          // The double constant matters: a float would round it to 2147483648, one past the
          // int32_t maximum.
          bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(v * 2147483647.0)));
          break;
        case SampleType::f32le:
        case SampleType::f32be:
          std::memcpy(&bits, &v, sizeof bits);
          break;
      }
      const bool big = format.type == SampleType::s16be || format.type == SampleType::s24be ||
                       format.type == SampleType::s24_32be || format.type == SampleType::s32be ||
                       format.type == SampleType::f32be;
      for (std::size_t b = 0; b < bps; ++b) {
        // With bps 3 the shifts run 16, 8, 0 for big-endian and 0, 8, 16 for little-endian,
        // whatever the host's own byte order.
        const std::size_t shift = 8 * (big ? bps - 1 - b : b);
        p[b] = static_cast<std::byte>((bits >> shift) & 0xFFu);
      }
      p += bps;
    }
  }
  return out;
}

// Frequency from the rate of upward zero crossings, over whole periods.
inline double measured_frequency(const std::vector<float>& samples, std::uint32_t rate) {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Zero counts as already risen, so -1, 0, 1 is one crossing and not two.
    if (samples[i - 1] < 0.0F && samples[i] >= 0.0F) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // Fewer than two crossings enclose no whole period, and last - first would be zero.
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods: 11 crossings spanning 480 frames at 48000 Hz give 10 *
  // 48000 / 480 = 1000 Hz.
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

inline double rms(const float* samples, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += double{samples[i]} * samples[i];
  return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

}  // namespace capture::audio::testing
