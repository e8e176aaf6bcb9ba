/*
 * Converts between float samples and 16-bit little-endian PCM, and cuts byte streams into pieces.
 * F32Decoder and FrameChunker both keep what does not yet fill a unit for the next push(), so each
 * stream needs its own object and its bytes in order.
 */
#include "core/pcm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace audio_service {

// The two scales make -1 give -32768 and 1 give 32767, so neither end overflows. NaN is caught
// first because clamp() would let it through.
std::int16_t to_s16(float sample) {
  if (std::isnan(sample)) return 0;
  const float s = std::clamp(sample, -1.0f, 1.0f);
  const float scaled = s < 0 ? s * 32768.0f : s * 32767.0f;
  return static_cast<std::int16_t>(std::lround(scaled));
}

void append_s16le(std::string& out, std::span<const float> samples) {
  const std::size_t start = out.size();
  out.resize(start + samples.size() * 2);
  char* p = out.data() + start;
  for (float sample : samples) {
    const auto value = static_cast<std::uint16_t>(to_s16(sample));
    *p++ = static_cast<char>(value & 0xff);
    *p++ = static_cast<char>(value >> 8);
  }
}

void FrameChunker::push(std::string_view bytes) { buffer_.append(bytes); }

std::vector<std::string> FrameChunker::take_frames() {
  std::vector<std::string> frames;
  std::size_t offset = 0;
  while (buffer_.size() - offset >= min_frame_bytes) {
    std::size_t n = std::min(buffer_.size() - offset, max_frame_bytes);
    // Rounded down to an even length so that no sample is split between frames. Whatever is below
    // the minimum waits for more bytes or for take_rest().
    n -= n % 2;
    frames.emplace_back(buffer_, offset, n);
    offset += n;
  }
  buffer_.erase(0, offset);
  return frames;
}

std::string FrameChunker::take_rest() {
  // An odd last byte is half a sample and stays in the buffer.
  std::size_t n = buffer_.size() - buffer_.size() % 2;
  std::string rest = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return rest;
}

std::vector<float> F32Decoder::push(std::span<const char> bytes) {
  static_assert(std::endian::native == std::endian::little, "samples arrive little-endian");
  std::vector<float> samples;
  samples.reserve((partial_size_ + bytes.size()) / 4);
  std::size_t i = 0;
  while (partial_size_ > 0 && partial_size_ < 4 && i < bytes.size()) partial_[partial_size_++] = bytes[i++];
  // A push of 6 bytes gives one sample and keeps 2 bytes; the next push completes that sample with
  // its first 2 before reading whole ones.
  if (partial_size_ == 4) {
    float f;
    std::memcpy(&f, partial_, 4);
    samples.push_back(f);
    partial_size_ = 0;
  }
  for (; i + 4 <= bytes.size(); i += 4) {
    float f;
    std::memcpy(&f, bytes.data() + i, 4);
    samples.push_back(f);
  }
  for (; i < bytes.size(); ++i) partial_[partial_size_++] = bytes[i];
  return samples;
}

}  // namespace audio_service
