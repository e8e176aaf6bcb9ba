/*
 * Turns raw buffers into mono floats for the writer callback, keeping one converter, and so its
 * filter state, until the input format changes.
 */
#include "capture/audio/audio_sink.h"

#include <utility>

namespace capture::audio {

AudioSink::AudioSink(ChunkWriter writer, ConverterFactory factory)
    : writer_(std::move(writer)), factory_(std::move(factory)) {}

void AudioSink::write(const PcmFormat& format, std::span<const std::byte> data) {
  if (input_format_ != format) {
    converter_ = factory_(format);
    input_format_ = format;
  }
  // The factory gives null for a format without channels or rate, which also keeps zero out of the
  // divisions below.
  if (!converter_) return;

  const std::size_t frames = data.size() / bytes_per_frame(format);
  // Room for this buffer's share of output plus what the filter still holds.
  const std::size_t capacity = frames * target_rate / format.rate + 64;
  // 480 frames at 48000 Hz give 160 + 64 = 224 floats.
  output_.resize(capacity);
  const auto produced = converter_->convert(data.first(frames * bytes_per_frame(format)), std::span(output_));
  if (!produced || *produced == 0) return;
  writer_(std::span<const float>(output_.data(), *produced));
}

}  // namespace capture::audio
