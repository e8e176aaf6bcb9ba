/*
 * Checks how settings passed in as a map of environment variables become a Config, and how lines
 * and exit results of the capture helper are read. parse_config takes the map as an argument, so
 * the cases never touch the real environment and need no particular order. Good input is compared
 * field by field, and bad input has to throw an error that names the variable at fault.
 */
#include "core/environment_config.h"

#include <gtest/gtest.h>

#include "core/helper_output.h"

namespace audio_service {
namespace {

// Long enough to be accepted, so in the cases below that carry it only the other variable can
// cause a refusal.
const std::string token(48, 'a');

TEST(EnvironmentConfig, ReadsTheManagedEnvironment) {
  Config config = parse_config({{"HALCYRA_HTTP_PORT", "0"},
                                {"HALCYRA_WS_PORT", "0"},
                                {"HALCYRA_SERVICE_TOKEN", token},
                                {"HALCYRA_PARENT_PID", "4242"},
                                {"HALCYRA_READY_FILE", "/run/x/audio-ready-4242.json"},
                                {"HALCYRA_MANAGED", "1"},
                                {"HALCYRA_MAC_CAPTURE_HELPER", "/opt/halcyra-capture"}});
  // Port 0 is a valid setting and has to stay 0, not be replaced by the default port.
  EXPECT_EQ(config.http_port, 0);
  EXPECT_EQ(config.ws_port, 0);
  EXPECT_EQ(config.token, token);
  EXPECT_EQ(config.parent_pid, 4242);
  EXPECT_EQ(config.ready_file, "/run/x/audio-ready-4242.json");
  EXPECT_TRUE(config.managed);
  EXPECT_EQ(config.capture_helper, "/opt/halcyra-capture");
  EXPECT_EQ(config.speech_ws_url, "ws://127.0.0.1:54322/transcribe-websocket");

  // Only the token is required: the ports and the voice threshold fall back to defaults, and the
  // parent process stays unset instead of becoming 0.
  Config standalone = parse_config({{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_SPEECH_WS_URL", "wss://x/y"}});
  EXPECT_EQ(standalone.http_port, 49211);
  EXPECT_EQ(standalone.ws_port, 49212);
  EXPECT_FALSE(standalone.parent_pid);
  EXPECT_EQ(standalone.speech_ws_url, "wss://x/y");
  EXPECT_EQ(standalone.voice_threshold_db, 12);
  EXPECT_EQ(parse_config({{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_VOICE_THRESHOLD_DB", "8.5"}}).voice_threshold_db,
            8.5);
}

TEST(EnvironmentConfig, RefusesBadValuesNamingTheVariable) {
  struct Case {
    Environment env;
    const char* names;
  } cases[] = {
      {{}, "HALCYRA_SERVICE_TOKEN"},
      {{{"HALCYRA_SERVICE_TOKEN", "short"}}, "HALCYRA_SERVICE_TOKEN"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_HTTP_PORT", "70000"}}, "HALCYRA_HTTP_PORT"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_WS_PORT", "12x"}}, "HALCYRA_WS_PORT"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_PARENT_PID", "-1"}}, "HALCYRA_PARENT_PID"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_PARENT_PID", "12ab"}}, "HALCYRA_PARENT_PID"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_VOICE_THRESHOLD_DB", "loud"}}, "HALCYRA_VOICE_THRESHOLD_DB"},
      {{{"HALCYRA_SERVICE_TOKEN", token}, {"HALCYRA_VOICE_THRESHOLD_DB", "1"}}, "HALCYRA_VOICE_THRESHOLD_DB"},
  };
  // ADD_FAILURE does not return, so one accepted value does not hide the cases after it. An
  // exception of another type is not caught here and fails the test.
  for (const auto& c : cases) {
    try {
      parse_config(c.env);
      ADD_FAILURE() << "accepted a bad " << c.names;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}

TEST(HelperOutput, ReadyLinesNameTheDevice) {
  EXPECT_EQ(ready_device("HALCYRA_AUDIO_READY System audio (ScreenCaptureKit)"), "System audio (ScreenCaptureKit)");
  // A carriage return left at the end of the line must not become part of the device name.
  EXPECT_EQ(ready_device("HALCYRA_AUDIO_READY Microphone (macOS default input)\r"), "Microphone (macOS default input)");
  EXPECT_FALSE(ready_device("The default input changed. Reconnecting microphone capture."));
  // The marker has to be followed by a space; a longer word that merely begins with it is not a
  // ready line.
  EXPECT_FALSE(ready_device("HALCYRA_AUDIO_READYX"));
  // The first argument picks which number counts: the exit code (2) when the process exited by
  // itself, the signal (9) when it did not.
  EXPECT_EQ(describe_exit(true, 2, 0), "exit status: 2");
  EXPECT_EQ(describe_exit(false, 0, 9), "signal: 9");
}

}  // namespace
}  // namespace audio_service
