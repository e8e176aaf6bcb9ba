#include "window/crash_reload.h"

#include <gtest/gtest.h>

namespace window {
namespace {

using Ms = CrashReload::Ms;

TEST(CrashReload, ReloadsAtOnceThenBacksOffWhileThePageKeepsEnding) {
  struct Step {
    Ms at;
    Ms delay;
  } steps[] = {
      {Ms(1000), Ms(0)},     // first end: at once
      {Ms(3000), Ms(500)},   // again soon after: waits
      {Ms(5000), Ms(1000)},  //
      {Ms(8000), Ms(2000)},  //
      {Ms(90000), Ms(0)},    // after a minute of running it starts over
      {Ms(91000), Ms(500)},  //
  };
  CrashReload reload;
  for (const auto& step : steps) EXPECT_EQ(reload.on_terminated(step.at), step.delay) << step.at.count();
}

TEST(CrashReload, TheDelayStopsGrowingAtThirtySeconds) {
  CrashReload reload;
  Ms delay{0};
  for (int i = 0; i < 20; ++i) delay = reload.on_terminated(Ms(1000 + i * 100));
  EXPECT_EQ(delay, Ms(30000));
}

}  // namespace
}  // namespace window
