/*
 * Drives AudioSink with synthetic tones and checks what reaches its ChunkWriter: length, pitch and
 * level after conversion to 16 kHz mono, and how it deals with format changes, unusable formats,
 * failed conversions and broken frames. Samples go from sine() through encode() into
 * AudioSink::write, and collect_into() gathers the result in a Collected. Replacement converter
 * factories show when converters are made and what a failure does. The Decode cases skip the sink
 * and check decode_to_mono one frame at a time.
 */
#include "capture/audio/audio_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcm_decode.h"
#include "tone.h"

namespace capture::audio {
namespace {

using testing::encode;
using testing::measured_frequency;
using testing::rms;
using testing::sine;

struct Collected {
  std::vector<float> samples;
  std::size_t chunks = 0;
};

// The returned writer keeps a reference, so the Collected has to outlive the sink; the tests here
// declare it first.
ChunkWriter collect_into(Collected& collected) {
  return [&collected](std::span<const float> chunk) {
    collected.samples.insert(collected.samples.end(), chunk.begin(), chunk.end());
    ++collected.chunks;
  };
}

// Feeds `seconds` of a 1 kHz tone in `format`, in deliveries of `chunk_frames`.
void feed_tone(AudioSink& sink, const PcmFormat& format, double seconds, std::size_t chunk_frames,
               std::size_t start_frame = 0) {
  const auto total = static_cast<std::size_t>(seconds * format.rate);
  for (std::size_t at = 0; at < total; at += chunk_frames) {
    const std::size_t n = std::min(chunk_frames, total - at);
    // The absolute frame index keeps the phase running across deliveries. Starting from zero each
    // time would put jumps into a tone whose period does not divide the chunk.
    const auto bytes = encode(sine(1000.0, format.rate, n, 0.5, start_frame + at), format);
    sink.write(format, bytes);
  }
}

struct ToneCase {
  std::string name;
  PcmFormat format;
  std::size_t chunk_frames;
};

class SinkConversion : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SinkConversion, KeepsFrequencyLengthAndLevel) {
  const ToneCase& c = GetParam();
  Collected out;
  AudioSink sink(collect_into(out));
  feed_tone(sink, c.format, 1.0, c.chunk_frames);

  // One second in is one second out, less what the filter still holds
  // (under 0.1 s even for the steepest ratios), and never more.
  EXPECT_LE(out.samples.size(), 16000u);
  EXPECT_GE(out.samples.size(), 16000u - 1600u);
  EXPECT_NEAR(measured_frequency(out.samples, 16000), 1000.0, 2.0);
  // Every channel carried the tone, so the mix keeps its level (0.5 peak).
  const std::size_t tail = out.samples.size() / 2;
  // The first half is left out because the filter's ramp-up would lower the level. A sine of peak
  // 0.5 has an RMS of about 0.354.
  EXPECT_NEAR(rms(out.samples.data() + tail, out.samples.size() - tail), 0.5 / std::sqrt(2.0), 0.02);
}

// Most chunks are 10 ms long. The 22.05 kHz case uses 1000 frames, which leaves a last delivery of
// 50, and the large-chunk case hands over the whole second at once.
INSTANTIATE_TEST_SUITE_P(Formats, SinkConversion,
                         ::testing::Values(ToneCase{"f32_48k_stereo", {SampleType::f32le, 48000, 2}, 480},
                                           ToneCase{"s16_44k1_stereo", {SampleType::s16le, 44100, 2}, 441},
                                           ToneCase{"s16_16k_mono", {SampleType::s16le, 16000, 1}, 160},
                                           ToneCase{"u8_8k_mono", {SampleType::u8, 8000, 1}, 80},
                                           ToneCase{"s24_96k_6ch", {SampleType::s24le, 96000, 6}, 960},
                                           ToneCase{"s32be_22k05_stereo", {SampleType::s32be, 22050, 2}, 1000},
                                           ToneCase{
                                               "f32be_48k_mono_large_chunks", {SampleType::f32be, 48000, 1}, 48000}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioSink, ThreeToOneFromFortyEightKilohertzStereo) {
  Collected out;
  AudioSink sink(collect_into(out));
  const PcmFormat format{SampleType::f32le, 48000, 2};
  feed_tone(sink, format, 3.0, 480);
  // 144000 frames in; a third of them out, short by the filter delay only.
  EXPECT_LE(out.samples.size(), 48000u);
  // 600 samples are 37.5 ms, a tighter bound than the 0.1 s allowed for the mixed formats above.
  EXPECT_GE(out.samples.size(), 48000u - 600u);
}

// Counts converters made, delegating to the real one.
struct CountingFactory {
  // Formats in the order they were asked for; a request is recorded even when it yields no
  // converter.
  std::vector<PcmFormat> made;
  // The factory captures this, so the CountingFactory must outlive the sink that uses it.
  ConverterFactory factory() {
    return [this](const PcmFormat& format) {
      made.push_back(format);
      return make_resampling_converter(format);
    };
  }
};

TEST(AudioSink, FormatChangeMakesNewConverterAndStreamContinues) {
  Collected out;
  CountingFactory counting;
  AudioSink sink(collect_into(out), counting.factory());
  const PcmFormat first{SampleType::f32le, 48000, 2};
  const PcmFormat second{SampleType::s16le, 44100, 1};

  feed_tone(sink, first, 1.0, 480);
  const std::size_t after_first = out.samples.size();
  feed_tone(sink, second, 1.0, 441);
  // Starts at frame 44100, where the call before ended, so the tone goes on without a phase jump
  // and one converter has to serve both calls.
  feed_tone(sink, second, 0.5, 441, 44100);

  ASSERT_EQ(counting.made.size(), 2u);
  EXPECT_EQ(counting.made[0], first);
  EXPECT_EQ(counting.made[1], second);
  // What came out after the switch: 1.5 s in the second format, and 1.5 s at 16 kHz is 24000
  // samples.
  const std::vector<float> tail(out.samples.begin() + static_cast<std::ptrdiff_t>(after_first), out.samples.end());
  EXPECT_LE(tail.size(), 24000u);
  EXPECT_GE(tail.size(), 24000u - 1600u);
  EXPECT_NEAR(measured_frequency(tail, 16000), 1000.0, 2.0);
}

TEST(AudioSink, DropsBuffersWhileNoConverterExists) {
  Collected out;
  CountingFactory counting;
  AudioSink sink(collect_into(out), counting.factory());
  // make_resampling_converter returns null for a rate of zero, so the sink is left without a
  // converter.
  const PcmFormat no_rate{SampleType::s16le, 0, 2};
  const std::vector<std::byte> bytes(400);
  sink.write(no_rate, bytes);
  sink.write(no_rate, bytes);
  EXPECT_TRUE(out.samples.empty());
  // The unusable format is remembered, so no converter is retried per buffer.
  EXPECT_EQ(counting.made.size(), 1u);

  // A usable format afterwards has to get samples flowing again.
  feed_tone(sink, {SampleType::s16le, 16000, 2}, 0.2, 160);
  EXPECT_FALSE(out.samples.empty());
}

class FailingConverter final : public Converter {
 public:
  std::optional<std::size_t> convert(std::span<const std::byte>, std::span<float>) override { return std::nullopt; }
};

TEST(AudioSink, WritesNothingForAFailedConversion) {
  Collected out;
  // The factory succeeds here, so the failure comes from convert() and not from a null converter.
  AudioSink sink(collect_into(out), [](const PcmFormat&) { return std::make_unique<FailingConverter>(); });
  feed_tone(sink, {SampleType::f32le, 48000, 2}, 0.1, 480);
  EXPECT_EQ(out.chunks, 0u);
}

TEST(AudioSink, IgnoresATrailingPartialFrame) {
  Collected whole;
  Collected ragged;
  AudioSink a(collect_into(whole));
  AudioSink b(collect_into(ragged));
  const PcmFormat format{SampleType::s16le, 48000, 2};
  for (std::size_t i = 0; i < 50; ++i) {
    auto bytes = encode(sine(1000.0, 48000, 480, 0.5, i * 480), format);
    a.write(format, bytes);
    // 480 stereo s16 frames are 1920 bytes, so byte 1921 starts a frame that is never completed.
    // Carrying it into the next delivery would shift the samples after it.
    bytes.push_back(std::byte{0x7F});  // half a sample more
    b.write(format, bytes);
  }
  // Exact equality is fair because both sinks get the same whole frames in the same deliveries.
  EXPECT_EQ(whole.samples, ragged.samples);
}

TEST(AudioSink, MixesChannelsByAverage) {
  // Left carries the tone, right is its inverse: a true mix is silence, while
  // taking one channel (or summing magnitudes) would not be.
  const PcmFormat format{SampleType::f32le, 16000, 2};
  Collected out;
  AudioSink sink(collect_into(out));
  for (std::size_t i = 0; i < 20; ++i) {
    const auto tone = sine(1000.0, 16000, 160, 0.5, i * 160);
    std::vector<float> interleaved;
    for (float v : tone) {
      interleaved.push_back(v);
      interleaved.push_back(-v);
    }
    // On a little-endian machine the floats in memory already are f32le, so no encoding is needed.
    sink.write(format, std::as_bytes(std::span(interleaved)));
  }
  ASSERT_FALSE(out.samples.empty());
  EXPECT_LT(rms(out.samples.data(), out.samples.size()), 1e-4);
}

struct DecodeCase {
  std::string name;
  PcmFormat format;
  std::vector<unsigned char> bytes;  // one frame
  float expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MapsFullScaleAndByteOrder) {
  const DecodeCase& c = GetParam();
  std::vector<std::byte> bytes;
  for (unsigned char b : c.bytes) bytes.push_back(std::byte{b});
  // A value that no case expects, so a decoder that writes nothing fails.
  float mono = 99.0F;
  decode_to_mono(c.format, bytes, 1, &mono);
  EXPECT_FLOAT_EQ(mono, c.expected);
}

// Integers scale by their negative limit: 0x4000 in s16 is 16384 / 32768 = 0.5, and the minimum is
// exactly -1. Floats pass without clamping, as -2 shows. The s24_32 cases fill the unused byte,
// last in little-endian and first in big-endian order, to show that it does not affect the result.
// Channels are averaged: (0.5 + 0) / 2 = 0.25, and (1 + 1 - 1) / 3 = 1/3.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Decode,
    ::testing::Values(
        DecodeCase{"u8_mid", {SampleType::u8, 8000, 1}, {0x80}, 0.0F},
        DecodeCase{"u8_min", {SampleType::u8, 8000, 1}, {0x00}, -1.0F},
        DecodeCase{"s16le_min", {SampleType::s16le, 8000, 1}, {0x00, 0x80}, -1.0F},
        DecodeCase{"s16le_half", {SampleType::s16le, 8000, 1}, {0x00, 0x40}, 0.5F},
        DecodeCase{"s16be_half", {SampleType::s16be, 8000, 1}, {0x40, 0x00}, 0.5F},
        DecodeCase{"s24le_negative_half", {SampleType::s24le, 8000, 1}, {0x00, 0x00, 0xC0}, -0.5F},
        DecodeCase{"s24be_quarter", {SampleType::s24be, 8000, 1}, {0x20, 0x00, 0x00}, 0.25F},
        DecodeCase{"s24_32le_ignores_top_byte", {SampleType::s24_32le, 8000, 1}, {0x00, 0x00, 0xC0, 0x7F}, -0.5F},
        DecodeCase{"s24_32be_ignores_top_byte", {SampleType::s24_32be, 8000, 1}, {0x55, 0x40, 0x00, 0x00}, 0.5F},
        DecodeCase{"s32le_min", {SampleType::s32le, 8000, 1}, {0x00, 0x00, 0x00, 0x80}, -1.0F},
        DecodeCase{"s32be_half", {SampleType::s32be, 8000, 1}, {0x40, 0x00, 0x00, 0x00}, 0.5F},
        DecodeCase{"f32le_one", {SampleType::f32le, 8000, 1}, {0x00, 0x00, 0x80, 0x3F}, 1.0F},
        DecodeCase{"f32be_minus_two", {SampleType::f32be, 8000, 1}, {0xC0, 0x00, 0x00, 0x00}, -2.0F},
        DecodeCase{"s16le_stereo_average", {SampleType::s16le, 8000, 2}, {0x00, 0x40, 0x00, 0x00}, 0.25F},
        DecodeCase{"f32le_three_channels",
                   {SampleType::f32le, 8000, 3},
                   {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF},
                   1.0F / 3.0F}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace capture::audio
