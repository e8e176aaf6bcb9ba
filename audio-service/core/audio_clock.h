// Maps a time in the audio stream sent to the speech service back to the
// wall-clock time that audio was captured. Only voice is streamed, so stream
// time and wall time drift apart at every pause.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace audio_service {

class AudioClock {
 public:
  // `samples` more samples were sent; the first was captured at `captured_at`
  // (epoch seconds).
  void sent(std::size_t samples, double captured_at);
  // The capture time of the audio at `stream_ms` from the start of the
  // session's stream; nullopt before anything was sent.
  std::optional<double> captured_at(double stream_ms) const;
  // A new session's stream starts again at 0.
  void reset();
  std::size_t samples_sent() const { return sent_; }

 private:
  struct Run {
    std::size_t stream_start;  // in samples
    std::size_t length;
    double captured_at;
  };
  // About ten minutes of speech in runs of 20 ms blocks; older runs go first.
  static constexpr std::size_t max_runs = 30000;
  // Runs closer than this in wall time count as one.
  static constexpr double contiguous_s = 0.002;
  std::deque<Run> runs_;
  std::size_t sent_ = 0;
};

}  // namespace audio_service
