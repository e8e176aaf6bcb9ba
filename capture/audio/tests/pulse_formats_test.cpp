/*
 * Follows a PulseAudio device's sample spec through recording_spec_for and then pcm_format_of, and
 * checks that the text describing a configuration reacts to rate and channel order. Chaining the
 * two conversions means that a spec chosen for recording but not decodable by the sink shows up as
 * an empty optional. All specs and channel maps are built by hand.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pulse/devices.h"

namespace capture::audio::pulse {
namespace {

struct FormatCase {
  pa_sample_format_t server;
  // Empty when the sink has no matching type; the test then expects f32le.
  std::optional<SampleType> ours;
};

// The server must only be asked for formats the sink decodes; anything else
// is recorded as float at the device's own rate and layout.
TEST(RecordingFormat, KeepsDecodableFormatsAndFallsBackToFloat) {
  const FormatCase cases[] = {
      {PA_SAMPLE_U8, SampleType::u8},
      {PA_SAMPLE_S16LE, SampleType::s16le},
      {PA_SAMPLE_S16BE, SampleType::s16be},
      {PA_SAMPLE_S24LE, SampleType::s24le},
      {PA_SAMPLE_S24BE, SampleType::s24be},
      {PA_SAMPLE_S24_32LE, SampleType::s24_32le},
      {PA_SAMPLE_S24_32BE, SampleType::s24_32be},
      {PA_SAMPLE_S32LE, SampleType::s32le},
      {PA_SAMPLE_S32BE, SampleType::s32be},
      {PA_SAMPLE_FLOAT32LE, SampleType::f32le},
      {PA_SAMPLE_FLOAT32BE, SampleType::f32be},
      {PA_SAMPLE_ALAW, std::nullopt},
      {PA_SAMPLE_ULAW, std::nullopt},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(pa_sample_format_to_string(c.server));
    // Six channels at 44100 Hz, so a fallback that swapped in some common stereo or 48000 Hz
    // default would be noticed.
    const pa_sample_spec device{c.server, 44100, 6};
    const pa_sample_spec recorded = recording_spec_for(device);
    EXPECT_EQ(recorded.rate, 44100u);
    EXPECT_EQ(recorded.channels, 6u);
    const auto format = pcm_format_of(recorded);
    // ASSERT instead of EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->type, c.ours.value_or(SampleType::f32le));
    EXPECT_EQ(format->rate, 44100u);
    EXPECT_EQ(format->channels, 6u);
    // Sizes agree with the server's, or frames would be split wrongly.
    EXPECT_EQ(bytes_per_frame(*format), pa_frame_size(&recorded));
  }
}

TEST(RecordingFormat, ConfigurationTextTellsLayoutsApart) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
  pa_channel_map stereo;
  pa_channel_map_init_stereo(&stereo);
  pa_channel_map swapped = stereo;
  // Count and positions stay the same and only the order changes, to right before left.
  std::swap(swapped.map[0], swapped.map[1]);
  EXPECT_NE(describe_configuration(spec, stereo), describe_configuration(spec, swapped));
  pa_sample_spec faster = spec;
  faster.rate = 96000;
  EXPECT_NE(describe_configuration(spec, stereo), describe_configuration(faster, stereo));
  EXPECT_EQ(describe_configuration(spec, stereo), describe_configuration(spec, stereo));
}

}  // namespace
}  // namespace capture::audio::pulse
