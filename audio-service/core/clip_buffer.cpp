/*
 * Holds the newest samples of a channel as 16-bit integers and writes them out as a WAV file.
 * append() converts and trims, so the buffer never exceeds its maximum; to_wav() leaves the
 * contents in place.
 */
#include "core/clip_buffer.h"

#include "core/pcm.h"

namespace audio_service {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

}  // namespace

ClipBuffer::ClipBuffer(std::size_t max_samples) : max_samples_(max_samples) {}

void ClipBuffer::append(std::span<const float> samples) {
  // A block larger than the whole buffer is cut to its newest part, so the overflow below never
  // exceeds what is held. With a maximum of 10, 8 held and 5 new, the oldest 3 go.
  if (samples.size() >= max_samples_) samples = samples.subspan(samples.size() - max_samples_);
  const std::size_t overflow =
      samples_.size() + samples.size() > max_samples_ ? samples_.size() + samples.size() - max_samples_ : 0;
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(overflow));
  for (float s : samples) samples_.push_back(to_s16(s));
}

std::string ClipBuffer::to_wav() const {
  if (samples_.empty()) return {};
  std::string out = wav_header(static_cast<std::uint32_t>(samples_.size() * 2));
  out.reserve(out.size() + samples_.size() * 2);
  for (std::int16_t s : samples_) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

std::string wav_header(std::uint32_t data_bytes) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, sample_rate);
  put_u32(out, sample_rate * 2);  // byte rate
  put_u16(out, 2);                // block align
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  return out;
}

}  // namespace audio_service
