/*
 * Pins the delays Backoff hands out, the exact text of a log line, and the true or false that
 * best_effort returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "halcyra/common/backoff.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"

namespace {

using Ms = common::Backoff::Ms;

TEST(Backoff, DoublesFromFirstUpToTheCeilingAndStartsOverAfterReset) {
  common::Backoff backoff(Ms(500), Ms(10000));
  std::vector<Ms> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(backoff.next());
  // The fifth delay is 8000; doubling it would give 16000, so the sixth is cut to 10000 and later
  // ones stay there.
  EXPECT_EQ(seen, (std::vector<Ms>{Ms(500), Ms(1000), Ms(2000), Ms(4000), Ms(8000), Ms(10000), Ms(10000)}));
  backoff.reset();
  EXPECT_EQ(backoff.next(), Ms(500));
}

TEST(Backoff, ManyFailuresNeverOverflowPastTheCeiling) {
  // Plain doubling a thousand times would overflow any built-in integer type.
  EXPECT_EQ(common::Backoff::delay_after(Ms(1000), Ms(30000), 1000), Ms(30000));
}

TEST(Log, LineNamesProgramComponentAndLevel) {
  EXPECT_EQ(common::log::format_line("audio-service", common::log::Level::warning, "speech", "closed"),
            "audio-service[speech] warning: closed\n");
  // An empty component drops its brackets too.
  EXPECT_EQ(common::log::format_line("HalcyraGlass", common::log::Level::info, "", "ready"),
            "HalcyraGlass info: ready\n");
}

TEST(BestEffort, ReportsWhetherTheOperationFinishedAndNeverThrows) {
  EXPECT_TRUE(common::best_effort("test", "nothing", [] {}));
  EXPECT_FALSE(common::best_effort("test", "throwing", [] { throw std::runtime_error("boom"); }));
  // An int is not a std::exception, so a handler for that type alone would let it through.
  EXPECT_FALSE(common::best_effort("test", "throwing anything", [] { throw 7; }));
}

}  // namespace
