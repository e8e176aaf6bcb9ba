#include "signin/request.h"

#include <gtest/gtest.h>

#include <string>

#include "halcyra/common/utf8.h"
#include "signin/completion_page.h"

namespace {

using signin::OAuthPayload;

constexpr uint16_t kPort = 40123;

std::string post(const std::string& body, const std::string& extra_headers = "") {
  return "POST /session HTTP/1.1\r\nHost: 127.0.0.1:40123\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ResultResponse, IsTheExactHundredAndOneBytes) {
  auto outcome = signin::handle_request(post(R"({"code":"c"})"), kPort);
  EXPECT_EQ(outcome.response,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
            "{\"ok\":true}");
  EXPECT_EQ(outcome.response.size(), 101u);
}

struct BodyCase {
  const char* name;
  std::string request;
  OAuthPayload expected;
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class ResultBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ResultBody, FillsOnlyStringMembersAndStillAnswersOk) {
  auto outcome = signin::handle_request(GetParam().request, kPort);
  ASSERT_TRUE(outcome.payload.has_value());
  EXPECT_EQ(outcome.payload->code, GetParam().expected.code);
  EXPECT_EQ(outcome.payload->access_token, GetParam().expected.access_token);
  EXPECT_EQ(outcome.payload->refresh_token, GetParam().expected.refresh_token);
  EXPECT_EQ(outcome.payload->error, GetParam().expected.error);
  EXPECT_EQ(outcome.response, signin::kResultAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultBody,
    testing::Values(
        BodyCase{"all_four",
                 post(R"({"code":"c1","access_token":"a1","refresh_token":"r1","error":"e1"})"),
                 {"c1", "a1", "r1", "e1"}},
        BodyCase{"some_members", post(R"({"access_token":"a","refresh_token":"r"})"), {"", "a", "r", ""}},
        BodyCase{"non_string_members", post(R"({"code":42,"access_token":null,"refresh_token":["r"],"error":{}})"), {}},
        BodyCase{"unknown_members_ignored", post(R"({"code":"c","state":"s"})"), {"c", "", "", ""}},
        BodyCase{"not_json", post("code=c&access_token=a"), {}},
        BodyCase{"json_array", post(R"(["c","a","r","e"])"), {}}, BodyCase{"json_string", post(R"("c")"), {}},
        BodyCase{"empty_body", post(""), {}},
        BodyCase{"no_blank_line", "POST /session HTTP/1.1\r\nHost: x\r\n{\"code\":\"c\"}", {}},
        BodyCase{"bare_prefix", "POST /session", {}},
        BodyCase{"body_ends_at_next_blank_line", post("{\"code\":\"c\"}\r\n\r\ntrailing junk"), {"c", "", "", ""}},
        BodyCase{"prefix_of_longer_path", "POST /sessions HTTP/1.1\r\n\r\n{\"code\":\"c\"}", {"c", "", "", ""}},
        BodyCase{
            "escaped_unicode", post(R"({"error":"access_denied: caf\u00e9"})"), {"", "", "", "access_denied: café"}},
        BodyCase{"invalid_utf8_replaced",
                 post("{\"code\":\"a\xff"
                      "b\"}"),
                 {"a\xEF\xBF\xBD"
                  "b",
                  "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompletionPage, AnswersEveryOtherRequestWithTheByteCountedPage) {
  const std::string& page = signin::completion_page();
  const std::string expected_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
      "\r\nConnection: close\r\n\r\n";
  for (const std::string request :
       {"GET /callback?code=abc&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "GET /favicon.ico HTTP/1.1\r\n\r\n",
        "GET /session HTTP/1.1\r\n\r\n", "post /session HTTP/1.1\r\n\r\n{\"code\":\"c\"}",
        "PUT /session HTTP/1.1\r\n\r\n{\"code\":\"c\"}", "POST /sessio", "", "\xff\xfe garbage"}) {
    auto outcome = signin::handle_request(request, kPort);
    EXPECT_FALSE(outcome.payload.has_value()) << request;
    EXPECT_EQ(outcome.response, expected_head + page) << request;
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
}

struct OriginCase {
  const char* name;
  std::string headers;
  bool allowed;
  friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
};

class ResultSender : public testing::TestWithParam<OriginCase> {};

TEST_P(ResultSender, OnlyTheServedPagesOriginReachesTheWaiter) {
  auto outcome = signin::handle_request(post(R"({"code":"c"})", GetParam().headers), kPort);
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
  auto outcome = signin::handle_request(post("{\"code\":\"c\"}\r\nOrigin: https://evil.example"), kPort);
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
