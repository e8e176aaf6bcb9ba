// Writing converted samples to the helper's standard output.
#pragma once

#include <span>

namespace capture::audio {

// Writes the samples as f32le in one write, continuing after a partial write
// so a frame is never split. Throws std::system_error when the output fails.
void write_samples(int fd, std::span<const float> samples);

}  // namespace capture::audio
