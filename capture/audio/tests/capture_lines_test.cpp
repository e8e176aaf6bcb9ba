/*
 * Pins the status lines a capture prints and the rules for which changes end it. The text
 * functions are compared with literal strings, since callers match on them, so a change in wording
 * fails here. ChangeWatch is built with the device and configuration a capture started on, and its
 * two checks return the Change they detect or nullopt; ends_capture says whether a change is final
 * for a source.
 */
#include "capture_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace capture::audio {
namespace {

TEST(CaptureLines, ReadyLinesAreTheOnesCallersMatch) {
  EXPECT_EQ(ready_line(Source::system), "HALCYRA_AUDIO_READY System audio (ScreenCaptureKit)");
  EXPECT_EQ(ready_line(Source::mic), "HALCYRA_AUDIO_READY Microphone (macOS default input)");
}

TEST(CaptureLines, InterruptionLines) {
  // The microphone line is the same for the three changes, while the system line carries a reason
  // after its prefix, which is left open here.
  for (Change change : {Change::default_device, Change::device_configuration, Change::device_lost}) {
    EXPECT_EQ(interruption_line(Source::mic, change), "The default input changed. Reconnecting microphone capture.");
    EXPECT_TRUE(interruption_line(Source::system, change).starts_with("Capture stopped: "));
  }
  EXPECT_EQ(stopped_line("Connection terminated"), "Capture stopped: Connection terminated");
}

TEST(CaptureLines, AFailedStreamSaysWhatItsCallerExpects) {
  EXPECT_EQ(failed_line(Source::system, "Connection terminated"), "Capture stopped: Connection terminated");
  // The microphone line leaves out the server's reason, so its caller sees the same text as for a
  // changed default.
  EXPECT_EQ(failed_line(Source::mic, "Connection terminated"),
            "The default input changed. Reconnecting microphone capture.");
}

TEST(CaptureLines, SystemFollowsAnotherOutputFormatAndEverythingElseEnds) {
  // A new format does not end system capture, since the samples can go on through another
  // converter; the same change does end a microphone capture.
  EXPECT_FALSE(ends_capture(Source::system, Change::device_configuration));
  for (Change change : {Change::default_device, Change::device_lost}) EXPECT_TRUE(ends_capture(Source::system, change));
  for (Change change : {Change::default_device, Change::device_configuration, Change::device_lost})
    EXPECT_TRUE(ends_capture(Source::mic, change));
}

struct DefaultsCase {
  std::string name;
  Source source;
  std::string sink;
  std::string input;
  // nullopt means the capture goes on.
  std::optional<Change> expected;
};

class WatchDefaults : public ::testing::TestWithParam<DefaultsCase> {};

// Started on output "speakers" (system) or input "headset" (mic).
TEST_P(WatchDefaults, EndsOnlyForTheDefaultItDependsOn) {
  const DefaultsCase& c = GetParam();
  // The starting device is the one default this source depends on; a switch of the other default
  // must give nullopt.
  const ChangeWatch watch(c.source, c.source == Source::system ? "speakers" : "headset", "s16le 2ch 48000Hz");
  EXPECT_EQ(watch.on_defaults(c.sink, c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchDefaults,
    ::testing::Values(DefaultsCase{"system_unchanged", Source::system, "speakers", "headset", std::nullopt},
                      DefaultsCase{"system_output_switched", Source::system, "hdmi", "headset", Change::default_device},
                      DefaultsCase{"system_ignores_input_switch", Source::system, "speakers", "webcam", std::nullopt},
                      DefaultsCase{"system_output_gone", Source::system, "", "headset", Change::default_device},
                      DefaultsCase{"mic_unchanged", Source::mic, "speakers", "headset", std::nullopt},
                      DefaultsCase{"mic_input_switched", Source::mic, "speakers", "webcam", Change::default_device},
                      DefaultsCase{"mic_ignores_output_switch", Source::mic, "hdmi", "headset", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ChangeWatch, EndsOnAnotherFormatOrLayoutOnly) {
  const ChangeWatch watch(Source::mic, "headset", "s16le 2ch 48000Hz front-left,front-right");
  EXPECT_EQ(watch.on_configuration("s16le 2ch 48000Hz front-left,front-right"), std::nullopt);
  // Channel count and layout differ here; in the next case the rate alone does.
  EXPECT_EQ(watch.on_configuration("s16le 1ch 48000Hz mono"), Change::device_configuration);
  EXPECT_EQ(watch.on_configuration("s16le 2ch 44100Hz front-left,front-right"), Change::device_configuration);
}

}  // namespace
}  // namespace capture::audio
