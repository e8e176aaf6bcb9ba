/*
 * Gives the byte sizes used to cut raw buffers into samples and whole frames.
 */
#include "capture/audio/pcm_format.h"

namespace capture::audio {

std::size_t bytes_per_sample(SampleType type) {
  switch (type) {
    case SampleType::u8:
      return 1;
    case SampleType::s16le:
    case SampleType::s16be:
      return 2;
    case SampleType::s24le:
    case SampleType::s24be:
      return 3;
    // The 24-in-32 encodings take up a full four-byte word.
    case SampleType::s24_32le:
    case SampleType::s24_32be:
    case SampleType::s32le:
    case SampleType::s32be:
    case SampleType::f32le:
    case SampleType::f32be:
      return 4;
  }
  return 0;
}

// Stereo s24le gives 3 * 2 = 6; without channels the result is 0.
std::size_t bytes_per_frame(const PcmFormat& format) { return bytes_per_sample(format.type) * format.channels; }

}  // namespace capture::audio
