#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "bridge/args.h"

#include <limits>
#include <optional>

namespace {

using bridge::Json;

struct Harness {
  bridge::CommandTable table;
  std::vector<std::function<void()>> async_queue;
  std::vector<std::function<void()>> blocking_queue;
  std::vector<std::function<void()>> long_wait_queue;
  bridge::Dispatcher dispatcher{table,
                                {[this](auto t) { async_queue.push_back(std::move(t)); },
                                 [this](auto t) { blocking_queue.push_back(std::move(t)); },
                                 [this](auto t) { long_wait_queue.push_back(std::move(t)); }}};
  std::vector<bridge::Reply> replies;

  void call(const std::string& name, Json args = Json::object()) {
    dispatcher.dispatch(name, args, [this](const bridge::Reply& r) { replies.push_back(r); });
  }
};

TEST(Dispatcher, RunsSyncInlineAndAsyncOnTheirPools) {
  Harness h;
  int body_runs = 0;
  h.table.add("now", bridge::Kind::sync, [&](const Json&) {
    ++body_runs;
    return Json(1);
  });
  h.table.add("later", bridge::Kind::async, [&](const Json&) {
    ++body_runs;
    return Json(2);
  });
  h.table.add("helper", bridge::Kind::blocking, [&](const Json&) {
    ++body_runs;
    return Json(3);
  });
  h.table.add("wait", bridge::Kind::long_wait, [&](const Json&) {
    ++body_runs;
    return Json(4);
  });

  h.call("now");
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_EQ(h.replies[0].value, 1);

  h.call("later");
  h.call("helper");
  h.call("wait");
  EXPECT_EQ(h.replies.size(), 1u) << "async bodies must not run on the calling thread";
  ASSERT_EQ(h.async_queue.size(), 1u);
  ASSERT_EQ(h.blocking_queue.size(), 1u);
  ASSERT_EQ(h.long_wait_queue.size(), 1u);
  h.async_queue[0]();
  h.blocking_queue[0]();
  h.long_wait_queue[0]();
  ASSERT_EQ(h.replies.size(), 4u);
  EXPECT_EQ(h.replies[1].value, 2);
  EXPECT_EQ(h.replies[2].value, 3);
  EXPECT_EQ(h.replies[3].value, 4);
  EXPECT_EQ(body_runs, 4);
}

TEST(Dispatcher, NamesMatchExactlyAndUnknownNamesTouchNothing) {
  Harness h;
  int runs = 0;
  h.table.add("close_app", bridge::Kind::sync, [&](const Json&) {
    ++runs;
    return Json();
  });
  for (const char* name : {"Close_app", "close_app ", "close", ""}) {
    h.call(name);
  }
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(h.replies.size(), 4u);
  for (const auto& r : h.replies) EXPECT_FALSE(r.ok);
  EXPECT_EQ(h.replies[2].value, "command close not found");
}

TEST(Dispatcher, FailuresArrivePlainTextAndCommandsThatEndTheProcessNeverReply) {
  Harness h;
  h.table.add("fails", bridge::Kind::sync,
              [](const Json&) -> Json { throw std::runtime_error("That settings page is not allowed."); });
  h.table.add(
      "bye", bridge::Kind::sync, [](const Json&) { return Json(); }, /*replies=*/false);
  h.call("fails");
  h.call("bye");
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_FALSE(h.replies[0].ok);
  EXPECT_EQ(h.replies[0].value, "That settings page is not allowed.");
}

TEST(Dispatcher, DuplicateRegistrationIsRefused) {
  bridge::CommandTable table;
  table.add("a", bridge::Kind::sync, [](const Json&) { return Json(); });
  EXPECT_THROW(table.add("a", bridge::Kind::sync, [](const Json&) { return Json(); }), std::logic_error);
}

struct ArgCase {
  const char* name;
  Json args;
  bool ok;
};

class ArgumentDecoding : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentDecoding, AcceptsOnlyWellTypedValues) {
  const auto& c = GetParam();
  Harness h;
  bool ran = false;
  h.table.add("move_window", bridge::Kind::sync, [&](const Json& raw) {
    bridge::Args args("move_window", raw);
    args.i32("dx");
    args.i32("dy");
    ran = true;
    return Json();
  });
  h.call("move_window", c.args);
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_EQ(h.replies[0].ok, c.ok);
  EXPECT_EQ(ran, c.ok);
  if (!c.ok) {
    std::string text = h.replies[0].value.get<std::string>();
    EXPECT_NE(text.find("move_window"), std::string::npos) << text;
    EXPECT_TRUE(text.find("`dx`") != std::string::npos || text.find("`dy`") != std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(MoveWindow, ArgumentDecoding,
                         testing::Values(ArgCase{"ok", {{"dx", 0}, {"dy", -5}}, true},
                                         ArgCase{"whole_float", {{"dx", 3.0}, {"dy", 1}}, true},
                                         ArgCase{"limits", {{"dx", 2147483647}, {"dy", -2147483648LL}}, true},
                                         ArgCase{"missing", {{"dx", 1}}, false},
                                         ArgCase{"string", {{"dx", "1"}, {"dy", 1}}, false},
                                         ArgCase{"fraction", {{"dx", 1.5}, {"dy", 1}}, false},
                                         ArgCase{"too_big", {{"dx", 2147483648LL}, {"dy", 1}}, false},
                                         ArgCase{"null", {{"dx", nullptr}, {"dy", 1}}, false},
                                         ArgCase{"not_an_object", Json::array({1, 2}), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Args, TypesAndRanges) {
  Json args = {{"enabled", true}, {"percent", 255}, {"timeoutMs", 600000}, {"url", "https://x"}, {"neg", -1}};
  bridge::Args a("cmd", args);
  EXPECT_TRUE(a.boolean("enabled"));
  EXPECT_EQ(a.u8("percent"), 255);
  EXPECT_EQ(a.u64("timeoutMs"), 600000u);
  EXPECT_EQ(a.string("url"), "https://x");
  EXPECT_THROW(a.u8("timeoutMs"), bridge::ArgumentError);
  EXPECT_THROW(a.u64("neg"), bridge::ArgumentError);
  EXPECT_THROW(a.boolean("percent"), bridge::ArgumentError);
  EXPECT_THROW(a.string("enabled"), bridge::ArgumentError);
}

// 2^64 arrives as a float (the page's Number): converting it to 64 bits was
// undefined and gave 0, a time limit of nothing.
TEST(Args, IntegersBeyondSixtyFourBitsAreRefusedOrSaturated) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    std::optional<uint64_t> u64;        // nullopt: refused
    std::optional<uint64_t> saturated;  // nullopt: refused
  };
  const Case cases[] = {
      {"18446744073709551615", max, max},
      {"18446744073709551616", std::nullopt, max},  // parsed as the float 2^64
      {"1.8446744073709552e19", std::nullopt, max},
      {"1e300", std::nullopt, max},
      {"9007199254740992.0", 9007199254740992u, 9007199254740992u},
      {"-1", std::nullopt, std::nullopt},
      {"-1e300", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Json args = Json::parse(std::string(R"({"timeoutMs":)") + c.text + "}");
    bridge::Args a("wait_oauth_loopback", args);
    if (c.u64)
      EXPECT_EQ(a.u64("timeoutMs"), *c.u64);
    else
      EXPECT_THROW(a.u64("timeoutMs"), bridge::ArgumentError);
    if (c.saturated)
      EXPECT_EQ(a.u64_saturating("timeoutMs"), *c.saturated);
    else
      EXPECT_THROW(a.u64_saturating("timeoutMs"), bridge::ArgumentError);
  }
}

}  // namespace
