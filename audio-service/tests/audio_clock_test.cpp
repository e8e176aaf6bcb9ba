// Stream times of the speech service mapped back to when the audio was heard.
#include "core/audio_clock.h"

#include <gtest/gtest.h>

namespace audio_service {
namespace {

TEST(AudioClock, MapsStreamTimeAcrossThePausesThatWereNotSent) {
  AudioClock clock;
  EXPECT_FALSE(clock.captured_at(0)) << "nothing sent yet";
  // 0.5 s of speech heard at t=100, then (after a pause not streamed) 0.5 s at t=103,
  // sent in 20 ms blocks as the gate does.
  for (int i = 0; i < 25; ++i) clock.sent(320, 100 + i * 0.02);
  for (int i = 0; i < 25; ++i) clock.sent(320, 103 + i * 0.02);
  struct Case {
    double stream_ms;
    double heard_at;
  } cases[] = {{0, 100}, {250, 100.25}, {499, 100.499}, {500, 103}, {750, 103.25}, {1200, 103.7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(clock.captured_at(c.stream_ms));
    EXPECT_NEAR(*clock.captured_at(c.stream_ms), c.heard_at, 1e-6) << c.stream_ms;
  }
  clock.reset();
  EXPECT_FALSE(clock.captured_at(0)) << "a new session's stream starts again";
  EXPECT_EQ(clock.samples_sent(), 0u);
}

}  // namespace
}  // namespace audio_service
