/*
 * Keeps a list of runs, each tying a position in the sent stream to a capture time, and looks
 * times up in it by binary search. sent() must be called in stream order, which keeps the runs
 * sorted.
 */
#include "core/audio_clock.h"

#include <algorithm>
#include <cmath>

#include "core/pcm.h"

namespace audio_service {

void AudioClock::sent(std::size_t samples, double captured_at) {
  if (samples == 0) return;
  if (!runs_.empty()) {
    Run& last = runs_.back();
    const double last_end = last.captured_at + static_cast<double>(last.length) / sample_rate;
    if (std::abs(captured_at - last_end) < contiguous_s) {
      last.length += samples;
      sent_ += samples;
      return;
    }
  }
  runs_.push_back({sent_, samples, captured_at});
  sent_ += samples;
  while (runs_.size() > max_runs) runs_.pop_front();
}

std::optional<double> AudioClock::captured_at(double stream_ms) const {
  if (runs_.empty()) return std::nullopt;
  const double at = std::max(0.0, stream_ms) * sample_rate / 1000.0;
  // The last run that starts at or before `at`; times past the end extend it.
  auto after = std::upper_bound(runs_.begin(), runs_.end(), at, [](double value, const Run& run) {
    return value < static_cast<double>(run.stream_start);
  });
  const Run& run = after == runs_.begin() ? runs_.front() : *std::prev(after);
  // Runs of 16000 samples captured at 100 s and 8000 at 105 s map 1250 ms to sample 20000, 4000
  // into the second: 105.25 s.
  const double into = std::max(0.0, at - static_cast<double>(run.stream_start));
  return run.captured_at + into / sample_rate;
}

void AudioClock::reset() {
  runs_.clear();
  sent_ = 0;
}

}  // namespace audio_service
