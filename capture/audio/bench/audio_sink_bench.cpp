// AudioSink conversion speed from the formats the sound server hands us.
// The "x_realtime" counter is seconds of audio converted per second of CPU on
// one thread; the helper needs at least 500 of them to stay out of the way.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "capture/audio/audio_sink.h"
#include "tone.h"

namespace {

using capture::audio::AudioSink;
using capture::audio::PcmFormat;
using capture::audio::SampleType;

void convert_tone(benchmark::State& state, PcmFormat format) {
  // 10 ms deliveries, the size the capture asks the server for.
  const std::size_t chunk_frames = format.rate / 100;
  const auto bytes =
      capture::audio::testing::encode(capture::audio::testing::sine(1000.0, format.rate, chunk_frames), format);
  std::size_t produced = 0;
  AudioSink sink([&produced](std::span<const float> chunk) {
    produced += chunk.size();
    benchmark::DoNotOptimize(chunk.data());
  });
  for (auto _ : state) sink.write(format, bytes);
  const double audio_seconds = static_cast<double>(state.iterations()) * 0.01;
  state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
  state.counters["frames_out"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chunk_frames));
}

BENCHMARK_CAPTURE(convert_tone, f32_48k_stereo, PcmFormat{SampleType::f32le, 48000, 2});
BENCHMARK_CAPTURE(convert_tone, s16_48k_stereo, PcmFormat{SampleType::s16le, 48000, 2});
BENCHMARK_CAPTURE(convert_tone, s16_44k1_stereo, PcmFormat{SampleType::s16le, 44100, 2});

}  // namespace

BENCHMARK_MAIN();
