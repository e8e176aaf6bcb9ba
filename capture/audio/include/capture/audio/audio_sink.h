// Turns whatever PCM the capture delivers into the helper's one output format.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "capture/audio/converter.h"
#include "capture/audio/pcm_format.h"

namespace capture::audio {

// Receives each converted chunk; one call per chunk. May throw to report
// that the output is gone.
using ChunkWriter = std::function<void(std::span<const float>)>;

class AudioSink {
 public:
  explicit AudioSink(ChunkWriter writer, ConverterFactory factory = make_resampling_converter);

  // Converts one buffer and hands the result to the writer. A new format
  // starts a new converter; a buffer that cannot be converted is dropped.
  void write(const PcmFormat& format, std::span<const std::byte> data);

 private:
  ChunkWriter writer_;
  ConverterFactory factory_;
  std::optional<PcmFormat> input_format_;
  std::unique_ptr<Converter> converter_;
  std::vector<float> output_;
};

}  // namespace capture::audio
