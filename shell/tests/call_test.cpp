#include "bridge/call.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  std::string text;
  std::optional<double> answered_id;  // the id a failure goes back to; nullopt: nobody to answer
  const char* failure;                // nullptr: a call to run
};

class ParseCall : public testing::TestWithParam<Case> {};

TEST_P(ParseCall, EveryMessageThatNamesItsCallGetsAnAnswer) {
  const Case& c = GetParam();
  auto parsed = bridge::parse_call(c.text);
  if (c.failure == nullptr) {
    ASSERT_TRUE(std::holds_alternative<bridge::Call>(parsed));
    const auto& call = std::get<bridge::Call>(parsed);
    EXPECT_EQ(call.id, *c.answered_id);
    EXPECT_EQ(call.cmd, "get_hotkey_report");
    return;
  }
  ASSERT_TRUE(std::holds_alternative<bridge::BadCall>(parsed));
  const auto& bad = std::get<bridge::BadCall>(parsed);
  EXPECT_EQ(bad.id, c.answered_id);
  EXPECT_EQ(bad.text, c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ParseCall,
    testing::Values(Case{"call", R"({"id":3,"cmd":"get_hotkey_report","args":{}})", 3, nullptr},
                    Case{"no_args", R"({"id":4,"cmd":"get_hotkey_report"})", 4, nullptr},
                    // JSON.stringify writes a lone surrogate as an escape the parser refuses.
                    Case{"lone_surrogate", R"({"id":7,"cmd":"secure_session_save","args":{"data":"\ud800"}})", 7,
                         bridge::kNotJsonText},
                    Case{"truncated", R"({"id":8,"cmd":"run_diag)", 8, bridge::kNotJsonText},
                    Case{"spaced", R"(  { "id" : 9 , "cmd": ])", 9, bridge::kNotJsonText},
                    Case{"bad_command", R"({"id":5,"cmd":12})", 5, bridge::kNoCommandText},
                    Case{"not_json_no_id", "hello", std::nullopt, bridge::kNotJsonText},
                    Case{"id_not_first", R"({"cmd":"x","id":2,)", std::nullopt, bridge::kNotJsonText},
                    Case{"id_not_a_number", R"({"id":"2x","cmd":"x"})", std::nullopt, bridge::kNoIdText},
                    Case{"not_an_object", "[1,2]", std::nullopt, bridge::kNoIdText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
