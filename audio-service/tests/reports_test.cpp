// The levels and diagnostics reports from a snapshot of the service.
#include "core/reports.h"

#include <gtest/gtest.h>

namespace audio_service {
namespace {

// Feeds hand-built snapshots to the report functions and checks the JSON they return, with no
// service or helper running. capturing() gives a healthy baseline in which both channels are
// active, and each test changes just the fields it is about. The table tests take a fresh baseline
// for every row, so nothing carries over from one row to the next.
ServiceSnapshot capturing() {
  ServiceSnapshot s;
  s.helper_present = true;
  s.session_ever_started = true;
  s.session_active = true;
  s.mic_transcription = true;
  s.system = {true, 0.4f, true, "Speakers", 1700000000.5, "", true, 12};
  s.mic = {true, 0.2f, false, "Headset", 1700000001.0, "", false, 0};
  return s;
}

TEST(Reports, LevelsShowOnlyChannelsThatCapture) {
  auto s = capturing();
  // Only the flag changes: the level of 0.2 and the newer voice time stay in the snapshot. The
  // zero must therefore come from the report, while the idle channel's time still counts as the
  // last voice.
  s.mic.active = false;
  auto levels = levels_report(s);
  EXPECT_FLOAT_EQ(levels["sys"].get<float>(), 0.4f);
  EXPECT_EQ(levels["mic"], 0.0) << "an idle channel shows no level";
  EXPECT_EQ(levels["sys_speaking"], true);
  EXPECT_EQ(levels["mic_speaking"], false);
  EXPECT_EQ(levels["mic_device"], "Headset");
  EXPECT_DOUBLE_EQ(levels["last_voice_at"].get<double>(), 1700000001.0) << "the later of the two";
}

// Errors are joined with "; ", meeting audio first, and equal texts appear once. A missing helper
// gives its own text even when both channel errors are empty.
TEST(Reports, StartErrorReflectsBothChannels) {
  struct Case {
    const char* why;
    std::string system, mic;
    bool helper;
    std::string expected;
  } cases[] = {
      {"all well", "", "", true, ""},
      {"meeting audio only", "Capture stopped: denied", "", true, "Capture stopped: denied"},
      {"microphone only", "", "No microphone is available.", true, "No microphone is available."},
      {"both", "Capture stopped: denied", "No microphone is available.", true,
       "Capture stopped: denied; No microphone is available."},
      {"the same text once", "The capture helper ended.", "The capture helper ended.", true,
       "The capture helper ended."},
      {"no helper at all", "", "", false, missing_helper_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto s = capturing();
    s.system.start_error = c.system;
    s.mic.start_error = c.mic;
    s.helper_present = c.helper;
    EXPECT_EQ(diagnostics_report(s)["audio"]["start_error"], c.expected);
  }
}

// The backend is named once each wanted channel is either active or has an error. With the system
// active and the microphone idle without an error, the result is "not started" while microphone
// transcription is on, but "halcyra-capture" when it is off. Outside a session it is "not
// started", even though session_ever_started stays true.
TEST(Reports, CaptureIsJudgedOnlyOnceItsOutcomeIsKnown) {
  struct Case {
    const char* why;
    bool session, mic_transcription, system_active, mic_active;
    std::string system_error, mic_error;
    bool started;
  } cases[] = {
      {"capturing", true, true, true, true, "", "", true},
      {"between sessions, after one", false, true, false, false, "", "", false},
      {"the helpers are still starting", true, true, false, false, "", "", false},
      {"the microphone is still starting", true, true, true, false, "", "", false},
      {"microphone transcription off", true, false, true, false, "", "", true},
      {"meeting audio failed", true, false, false, false, "Capture stopped: denied", "", true},
      {"the microphone failed", true, true, true, false, "", "No microphone is available.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto s = capturing();
    s.session_active = c.session;
    s.mic_transcription = c.mic_transcription;
    s.system.active = c.system_active;
    s.mic.active = c.mic_active;
    s.system.start_error = c.system_error;
    s.mic.start_error = c.mic_error;
    EXPECT_EQ(diagnostics_report(s)["audio"]["backend"], c.started ? "halcyra-capture" : "not started");
  }
}

TEST(Reports, BleedRiskPrivacyAndOpenErrors) {
  struct Case {
    std::uint64_t system_voice, both_voice;
    const char* bleed;
  } cases[] = {{100, 100, "unknown"}, {250, 150, "high"}, {250, 149, "low"}};
  // Too few system blocks give "unknown", even at 100 of 100. With 250 blocks the edge lies at 60
  // percent: 150 is "high" and 149, or 59.6 percent, is "low".
  for (const auto& c : cases) {
    auto s = capturing();
    s.system_voice_blocks = c.system_voice;
    s.both_voice_blocks = c.both_voice;
    EXPECT_EQ(diagnostics_report(s)["audio"]["bleed_risk"], c.bleed) << c.system_voice << "/" << c.both_voice;
  }
  auto s = capturing();
  s.microphone_permission = 2;
  s.open_errors.push_back({"Headset", "candidate", "No microphone is available.", 5.0});
  auto report = diagnostics_report(s);
  EXPECT_EQ(report["mic_privacy"]["global"], "deny");
  EXPECT_EQ(report["audio"]["open_errors"][0]["channel"], "candidate");
  EXPECT_EQ(report["audio"]["mic"]["name"], "Headset");
  EXPECT_EQ(report["speech"]["interviewer_frames_sent"], 12);
  // Absent values take different forms: an empty device name turns the whole mic entry into null,
  // while an unset permission becomes an empty string.
  s.mic.device.clear();
  EXPECT_TRUE(diagnostics_report(s)["audio"]["mic"].is_null());
  s.microphone_permission.reset();
  EXPECT_EQ(diagnostics_report(s)["mic_privacy"]["global"], "");
}

}  // namespace
}  // namespace audio_service
