#include "signin/request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "halcyra/common/utf8.h"
#include "signin/completion_page.h"

namespace {

using signin::OAuthPayload;

constexpr uint16_t kPort = 40123;
const signin::ReceiverIdentity kReceiver{kPort, "attempt-state-0123456789"};
const std::string kState = R"("state":"attempt-state-0123456789")";

std::string post(const std::string& body, const std::string& extra_headers = "") {
  return "POST /session HTTP/1.1\r\nHost: 127.0.0.1:40123\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A result body carrying this attempt's state beside `members`.
std::string with_state(const std::string& members) {
  return "{" + kState + (members.empty() ? "" : "," + members) + "}";
}

TEST(ResultResponse, IsTheExactHundredAndOneBytes) {
  auto outcome = signin::handle_request(post(with_state(R"("code":"c")")), kReceiver);
  EXPECT_EQ(outcome.response,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
            "{\"ok\":true}");
  EXPECT_EQ(outcome.response.size(), 101u);
}

struct BodyCase {
  const char* name;
  std::string request;
  std::optional<OAuthPayload> expected;  // nullopt: refused, nothing reaches the waiter
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class ResultBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ResultBody, OnlyAResultWithTheAttemptsStateReachesTheWaiter) {
  auto outcome = signin::handle_request(GetParam().request, kReceiver);
  ASSERT_EQ(outcome.payload.has_value(), GetParam().expected.has_value());
  EXPECT_EQ(outcome.response, outcome.payload ? signin::kResultAccepted : signin::kResultRefused);
  if (!outcome.payload) return;
  EXPECT_EQ(outcome.payload->code, GetParam().expected->code);
  EXPECT_EQ(outcome.payload->access_token, "");
  EXPECT_EQ(outcome.payload->refresh_token, "");
  EXPECT_EQ(outcome.payload->error, GetParam().expected->error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultBody,
    testing::Values(
        BodyCase{"code_and_error", post(with_state(R"("code":"c1","error":"e1")")), OAuthPayload{"c1", "", "", "e1"}},
        // Someone else's tokens in the address never become the user's session.
        BodyCase{"tokens_are_dropped",
                 post(with_state(R"("code":"c","access_token":"attacker","refresh_token":"attacker-r")")),
                 OAuthPayload{"c", "", "", ""}},
        BodyCase{"tokens_only", post(with_state(R"("access_token":"a","refresh_token":"r")")), OAuthPayload{}},
        BodyCase{"non_string_members", post(with_state(R"("code":42,"error":{})")), OAuthPayload{}},
        BodyCase{"escaped_unicode", post(with_state(R"("error":"access_denied: caf\u00e9")")),
                 OAuthPayload{"", "", "", "access_denied: café"}},
        BodyCase{"invalid_utf8_replaced",
                 post(with_state("\"code\":\"a\xff"
                                 "b\"")),
                 OAuthPayload{"a\xEF\xBF\xBD"
                              "b",
                              "", "", ""}},
        BodyCase{"body_ends_at_next_blank_line", post(with_state(R"("code":"c")") + "\r\n\r\ntrailing junk"),
                 OAuthPayload{"c", "", "", ""}},
        BodyCase{"prefix_of_longer_path", "POST /sessions HTTP/1.1\r\n\r\n" + with_state(R"("code":"c")"),
                 OAuthPayload{"c", "", "", ""}},
        BodyCase{"forged_tokens_without_state", post(R"({"access_token":"attacker","refresh_token":"attacker-r"})"),
                 std::nullopt},
        BodyCase{"code_without_state", post(R"({"code":"c"})"), std::nullopt},
        BodyCase{"wrong_state", post(R"({"code":"c","state":"attempt-state-0123456780"})"), std::nullopt},
        BodyCase{"state_prefix", post(R"({"code":"c","state":"attempt-state-012345678"})"), std::nullopt},
        BodyCase{"state_longer", post(R"({"code":"c","state":"attempt-state-01234567890"})"), std::nullopt},
        BodyCase{"empty_state", post(R"({"code":"c","state":""})"), std::nullopt},
        BodyCase{"state_not_text", post(R"({"code":"c","state":["attempt-state-0123456789"]})"), std::nullopt},
        BodyCase{"error_without_state", post(R"({"error":"access_denied"})"), std::nullopt},
        BodyCase{"not_json", post("code=c&state=attempt-state-0123456789"), std::nullopt},
        BodyCase{"json_array", post(R"(["c","attempt-state-0123456789"])"), std::nullopt},
        BodyCase{"empty_body", post(""), std::nullopt},
        BodyCase{"no_blank_line", "POST /session HTTP/1.1\r\nHost: x\r\n" + with_state(R"("code":"c")"), std::nullopt},
        BodyCase{"bare_prefix", "POST /session", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultBody, AReceiverWithoutAStateTakesNothing) {
  auto outcome = signin::handle_request(post(R"({"code":"c","state":""})"), {kPort, ""});
  EXPECT_FALSE(outcome.payload.has_value());
}

TEST(CompletionPage, IsServedOnlyWhereTheAddressCarriesTheAttemptsState) {
  const auto head = [](const char* status, const std::string& page) {
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: close\r\n\r\n" + page;
  };
  const std::string completion = head("200 OK", signin::completion_page());
  const std::string refusal = head("400 Bad Request", signin::refusal_page());
  struct Case {
    std::string request;
    const std::string& expected;
  };
  for (const Case& c : {
           Case{"GET /callback?state=attempt-state-0123456789&code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                completion},
           Case{"GET /callback?code=abc&state=attempt%2Dstate%2D0123456789 HTTP/1.1\r\n\r\n", completion},
           Case{"GET /callback?state=attempt-state-0123456789&error=access_denied HTTP/1.1\r\n\r\n", completion},
           Case{"GET /callback?code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", refusal},
           Case{"GET /callback HTTP/1.1\r\n\r\n", refusal},
           Case{"GET /callback?state=wrong&code=abc HTTP/1.1\r\n\r\n", refusal},
           Case{"GET /callback?xstate=attempt-state-0123456789 HTTP/1.1\r\n\r\n", refusal},
           Case{"GET /callback#state=attempt-state-0123456789 HTTP/1.1\r\n\r\n", refusal},
           Case{"GET /favicon.ico HTTP/1.1\r\n\r\n", refusal},
           Case{"GET /session HTTP/1.1\r\n\r\n", refusal},
           Case{"post /session HTTP/1.1\r\n\r\n" + with_state(R"("code":"c")"), refusal},
           Case{"PUT /session HTTP/1.1\r\n\r\n" + with_state(R"("code":"c")"), refusal},
           Case{"POST /sessio", refusal},
           Case{"", refusal},
           Case{"\xff\xfe garbage", refusal},
       }) {
    auto outcome = signin::handle_request(c.request, kReceiver);
    EXPECT_FALSE(outcome.payload.has_value()) << c.request;
    EXPECT_EQ(outcome.response, c.expected) << c.request;
  }
}

TEST(QueryValue, ReadsOneParameterOfTheRequestTarget) {
  struct Case {
    std::string request;
    std::optional<std::string> state;
  };
  for (const Case& c : {Case{"GET /callback?state=abc HTTP/1.1\r\n", "abc"},
                        Case{"GET /callback?code=1&state=a%20b+c&x=y HTTP/1.1\r\n", "a b c"},
                        Case{"GET /callback?state= HTTP/1.1\r\n", ""}, Case{"GET /callback?state HTTP/1.1\r\n", ""},
                        Case{"GET /callback?state=%zz HTTP/1.1\r\n", "%zz"},
                        Case{"GET /callback?state=abc#state=def HTTP/1.1\r\n", "abc"},
                        Case{"GET /callback#state=def HTTP/1.1\r\n", std::nullopt},
                        Case{"GET /callback?other=1 HTTP/1.1\r\n", std::nullopt},
                        Case{"GET /callback HTTP/1.1\r\nX: /?state=abc\r\n\r\n", std::nullopt}, Case{"", std::nullopt},
                        Case{"GET", std::nullopt}}) {
    EXPECT_EQ(signin::query_value(c.request, "state"), c.state) << c.request;
  }
}

TEST(StateWellFormed, TakesLongUrlSafeTextOnly) {
  EXPECT_TRUE(signin::state_well_formed("attempt-state-0123456789"));
  EXPECT_TRUE(signin::state_well_formed("AbCdEfGh_-.~12345"));
  EXPECT_TRUE(signin::state_well_formed(std::string(256, 'a')));
  for (const std::string& bad :
       std::vector<std::string>{"", "short", "fifteen-chars-x", "sixteen chars xx", "sixteen&chars=xx",
                                "sixteen/chars/xx", std::string(257, 'a'), "caf\xC3\xA9-sixteen-chars"}) {
    EXPECT_FALSE(signin::state_well_formed(bad)) << bad;
  }
}

TEST(CompletionPage, IsUtf8WithTheTextsTheUserSees) {
  const std::string& page = signin::completion_page();
  EXPECT_EQ(common::utf8_lossy(page), page);
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  for (const char* text :
       {"<meta charset=\"utf-8\">", "<title>HalcyraAI</title>", "Cue ready.",
        "<p id=\"status\">Returning to HalcyraAI\xE2\x80\xA6</p>", "Signed in! Closing...", "Something went wrong.",
        "fetch(\"/session\"", "\"Content-Type\": \"application/json\"", "#E8EEF4", "#1B2C3D", "#5A7388"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  const std::string& refusal = signin::refusal_page();
  EXPECT_EQ(common::utf8_lossy(refusal), refusal);
  EXPECT_NE(refusal.find(signin::kRefusedText), std::string::npos);
  EXPECT_EQ(refusal.find("<script"), std::string::npos);
}

struct OriginCase {
  const char* name;
  std::string headers;
  bool allowed;
  friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
};

class ResultSender : public testing::TestWithParam<OriginCase> {};

TEST_P(ResultSender, OnlyTheServedPagesOriginReachesTheWaiter) {
  auto outcome = signin::handle_request(post(with_state(R"("code":"c")"), GetParam().headers), kReceiver);
  EXPECT_EQ(outcome.payload.has_value(), GetParam().allowed);
  EXPECT_EQ(outcome.response, GetParam().allowed ? signin::kResultAccepted : signin::kResultRefused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultSender,
    testing::Values(OriginCase{"no_origin", "", true},
                    OriginCase{"own_origin", "Origin: http://127.0.0.1:40123\r\n", true},
                    OriginCase{"own_origin_any_case", "oRiGiN:   http://127.0.0.1:40123  \r\n", true},
                    OriginCase{"foreign_site", "Origin: https://evil.example\r\n", false},
                    OriginCase{"opaque_null", "Origin: null\r\n", false},
                    OriginCase{"localhost_name", "Origin: http://localhost:40123\r\n", false},
                    OriginCase{"other_loopback_port", "Origin: http://127.0.0.1:8080\r\n", false},
                    OriginCase{"own_origin_with_path", "Origin: http://127.0.0.1:40123/\r\n", false},
                    OriginCase{"empty_origin", "Origin:\r\n", false},
                    OriginCase{"second_origin_foreign",
                               "Origin: http://127.0.0.1:40123\r\nOrigin: https://evil.example\r\n", false},
                    OriginCase{"referer_is_not_origin", "Referer: https://evil.example/\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultSender, OriginTextInTheBodyIsNotAHeader) {
  auto outcome =
      signin::handle_request(post(with_state(R"("code":"c")") + "\r\n\r\nOrigin: https://evil.example"), kReceiver);
  ASSERT_TRUE(outcome.payload.has_value());
}

TEST(RequestComplete, WaitsForTheHeadersAndTheAnnouncedBody) {
  struct Case {
    std::string bytes;
    bool complete;
  };
  for (const Case& c :
       {Case{"", false}, Case{"GET / HTTP/1.1\r\nHost: x\r\n", false}, Case{"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
        Case{"POST /session HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false},
        Case{"POST /session HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", false},
        Case{"POST /session HTTP/1.1\r\ncontent-length:5\r\n\r\nabcde", true},
        Case{"POST /session HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdefg", true},
        Case{"POST /session HTTP/1.1\r\nContent-Length: five\r\n\r\n", true},
        Case{"POST /session HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", true}}) {
    EXPECT_EQ(signin::request_complete(c.bytes), c.complete) << c.bytes;
  }
}

TEST(Utf8Lossy, ReplacesEachIllFormedSequence) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  for (const Case& c :
       {Case{"plain", "plain"}, Case{"caf\xC3\xA9", "caf\xC3\xA9"}, Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        Case{"a\xff"
             "b",
             "a" + r + "b"},
        Case{"\x80", r}, Case{"\xC3", r}, Case{"\xE2\x80", r}, Case{"\xE2\x80x", r + "x"}, Case{"\xC0\xAF", r + r},
        Case{"\xED\xA0\x80", r + r + r}, Case{"\xF4\x90\x80\x80", r + r + r + r},
        Case{std::string("a\0b", 3), std::string("a\0b", 3)}}) {
    EXPECT_EQ(common::utf8_lossy(c.in), c.out);
  }
}

}  // namespace
