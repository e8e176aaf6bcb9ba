// The sample-rate and channel converter behind the audio sink.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "capture/audio/pcm_format.h"

namespace capture::audio {

// Converts buffers of one fixed input format to mono float at target_rate.
// Keeps its filter state between calls, so consecutive buffers join without clicks.
class Converter {
 public:
  virtual ~Converter() = default;
  // `input` holds whole frames of the input format. Returns the frames written
  // to `output`, or nullopt when the conversion failed.
  virtual std::optional<std::size_t> convert(std::span<const std::byte> input, std::span<float> output) = 0;
};

// Makes a converter for one input format; returns nullptr when that format
// cannot be converted (no channels, no rate).
using ConverterFactory = std::function<std::unique_ptr<Converter>(const PcmFormat&)>;

// The real converter: decodes and mixes down to mono, then resamples with libsoxr.
std::unique_ptr<Converter> make_resampling_converter(const PcmFormat& input);

}  // namespace capture::audio
