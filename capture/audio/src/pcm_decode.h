// Decoding interleaved PCM of any supported encoding into mono float.
#pragma once

#include <cstddef>
#include <span>

#include "capture/audio/pcm_format.h"

namespace capture::audio {

// Decodes `frames` whole frames from `input` and writes their channel average
// to `mono` (which holds at least `frames` values). Integer samples map to
// [-1, 1): full scale is 2^(bits-1).
void decode_to_mono(const PcmFormat& format, std::span<const std::byte> input, std::size_t frames, float* mono);

}  // namespace capture::audio
