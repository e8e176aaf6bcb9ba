// The slot's lock: a holder that fails mid-update leaves it poisoned, and
// later users get the poisoned-lock text or an empty answer, never a crash.
#include "halcyra/common/poisonable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Poisonable, FailureInsideTheLockPoisonsItForEveryLaterUser) {
  common::Poisonable<int> value(1);
  EXPECT_EQ(value.with([](int& v) { return ++v; }), 2);
  EXPECT_THROW(value.with([](int& v) -> int {
    v = 99;  // half-done update
    throw std::runtime_error("inside");
  }),
               std::runtime_error);
  EXPECT_TRUE(value.poisoned());
  try {
    value.with([](int& v) { return v; });
    ADD_FAILURE() << "a poisoned value was handed out";
  } catch (const common::PoisonedLock& e) {
    EXPECT_EQ(std::string(e.what()), "poisoned lock: another task failed inside");
  }
  EXPECT_EQ(value.try_with([](int& v) { return v; }), std::nullopt);
}

// The slot holds records with locks of their own: one poisoned record must
// not make the slot unusable for the next sign-in.
TEST(Poisonable, PoisonedNestedValueLeavesTheOuterOneUsable) {
  common::Poisonable<int> inner;
  common::Poisonable<int> outer(5);
  EXPECT_ANY_THROW(inner.with([](int&) -> int { throw std::runtime_error("x"); }));
  EXPECT_THROW(outer.with([&](int&) { return inner.with([](int& v) { return v; }); }), common::PoisonedLock);
  EXPECT_FALSE(outer.poisoned());
  EXPECT_EQ(outer.with([](int& v) { return v; }), 5);
}

}  // namespace
