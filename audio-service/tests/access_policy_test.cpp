/*
 * Pins down who may talk to the local server, using tables of inputs with their expected answers.
 * The first three tests cover the parts, which are token comparison, query decoding and the origin
 * list; the last checks how check_access() combines them. Each table prints its input on failure,
 * so the failing row can be found.
 */
#include "core/access_policy.h"

#include <gtest/gtest.h>

namespace audio_service {
namespace {

TEST(TokensEqual, ComparesWholeTokens) {
  struct Case {
    const char* expected;
    const char* given;
    bool equal;
  } cases[] = {
      {"abc123", "abc123", true},   {"abc123", "abc124", false}, {"abc123", "abc12", false},
      {"abc123", "abc1234", false}, {"abc123", "", false},       {"", "", false},  // no token configured never matches
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_equal(c.expected, c.given), c.equal) << c.expected << " vs " << c.given;
}

// The name must match whole, so "tokenx" does not count. A parameter without "=" is present but
// empty, unlike a missing one. A plus sign decodes to a space, so a literal plus must be written
// %2B; broken escapes such as "%4" stay as they are.
TEST(QueryParameter, DecodesTheNamedParameter) {
  struct Case {
    const char* target;
    std::optional<std::string> value;
  } cases[] = {
      {"/levels?token=abc", "abc"},      {"/levels?x=1&token=a%2Bb%20c", "a+b c"},
      {"/levels?token=a+b", "a b"},      {"/levels?tokenx=abc", std::nullopt},
      {"/levels", std::nullopt},         {"/levels?token", ""},
      {"/levels?token=abc#frag", "abc"}, {"/levels?token=%zz", "%zz"},
      {"/levels?token=%4", "%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_parameter(c.target, "token"), c.value) << c.target;
}

// Loopback pages need plain http and an explicit port from 1 to 65535. Text after an allowed host
// or port makes the origin foreign. Browsers send "null" for pages without a usable origin.
TEST(AppOrigin, AllowsOnlyTheAppAndLoopbackDevelopmentPages) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"halcyra://app", true},
      {"http://127.0.0.1:8080", true},
      {"http://localhost:8080", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:65535", true},
      {"http://localhost:65536", false},
      {"http://localhost:0", false},
      {"http://localhost", false},
      {"https://127.0.0.1:8080", false},
      {"http://127.0.0.1.evil.com:8080", false},
      {"http://localhost:8080.evil.com", false},
      {"http://evil.com", false},
      {"halcyra://app.evil", false},
      {"null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.origin), c.allowed) << c.origin;
}

TEST(CheckAccess, NeedsTheTokenAndAnAllowedOrigin) {
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string good = "/ws?token=" + token;
  // An empty origin passes if the token is right.
  EXPECT_EQ(check_access(token, good, ""), Access::allowed);
  EXPECT_EQ(check_access(token, good, "halcyra://app"), Access::allowed);
  EXPECT_EQ(check_access(token, good, "http://evil.com"), Access::foreign_origin);
  EXPECT_EQ(check_access(token, "/ws", ""), Access::bad_token);
  // One character short, 47 of 48, is refused even with an allowed origin.
  EXPECT_EQ(check_access(token, "/ws?token=" + token.substr(1), "halcyra://app"), Access::bad_token);
}

}  // namespace
}  // namespace audio_service
