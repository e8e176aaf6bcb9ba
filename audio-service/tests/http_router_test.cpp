/*
 * Calls handle_http directly, without a socket, and checks both the response and what reached the
 * service behind it. Each request names a method, target, origin and body; a recording
 * ServiceControl notes each call as text, so a case can state the one call it expects or that none
 * was made. The tests cover accepted requests, refusals by token and origin, malformed requests,
 * and the browser's preflight.
 */
#include "core/http_router.h"

#include <gtest/gtest.h>

namespace audio_service {
namespace {

// 48 characters long; the refusal test cuts off the last one to get a near miss.
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";

// Stands in for the real service. Arguments become part of the recorded text, such as "watch 5",
// so comparing one string checks both the route and the value parsed from the body.
class RecordingService : public ServiceControl {
 public:
  std::vector<std::string> calls;
  nlohmann::json levels() override {
    calls.push_back("levels");
    return {{"sys", 0.5}};
  }
  nlohmann::json audio_clips() override {
    calls.push_back("audio");
    return {{"sys_wav_b64", ""}};
  }
  nlohmann::json diagnostics() override {
    calls.push_back("diagnostics");
    return {{"protocol", 2}};
  }
  void start_session() override { calls.push_back("start"); }
  void stop_session() override { calls.push_back("stop"); }
  void watch_levels(int seconds) override { calls.push_back("watch " + std::to_string(seconds)); }
  void set_mic_transcription(bool enabled) override { calls.push_back(enabled ? "mic on" : "mic off"); }
  void set_language(const std::string& language) override { calls.push_back("language " + language); }
  void clear() override { calls.push_back("clear"); }
  void flush() override { calls.push_back("flush"); }
  void reconnect() override { calls.push_back("reconnect"); }
};

// Adds the query with "?", so the path must not already have one.
std::string with_token(const std::string& path) { return path + "?token=" + token; }

// Compares names exactly, including case, and returns the first match. A missing header gives an
// empty string, which is how the tests check that one was not sent.
std::string header(const HttpResponse& response, const std::string& name) {
  for (const auto& [k, v] : response.headers) {
    if (k == name) return v;
  }
  return {};
}

TEST(HttpRouter, RoutesEveryRequestOfTheUi) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const char* call;
  } cases[] = {
      {"GET", "/levels", "", "levels"},
      {"GET", "/audio", "", "audio"},
      {"GET", "/diagnostics", "", "diagnostics"},
      {"POST", "/session/start", "", "start"},
      {"POST", "/session/stop", "", "stop"},
      {"POST", "/levels/watch", R"({"seconds":5})", "watch 5"},
      {"POST", "/mic_transcription", R"({"enabled":true})", "mic on"},
      {"POST", "/mic_transcription", R"({"enabled":false})", "mic off"},
      {"POST", "/language", R"({"language":"hi"})", "language hi"},
      {"POST", "/clear", "", "clear"},
      {"POST", "/flush", "", "flush"},
      {"POST", "/reconnect", "", "reconnect"},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so the count of one below belongs to this request alone.
    RecordingService service;
    auto response = handle_http({c.method, with_token(c.path), "halcyra://app", c.body}, token, service);
    EXPECT_EQ(response.status, 200) << c.path << " " << response.body;
    // Has to be an ASSERT: calls[0] on the next line must not be read when nothing was recorded.
    ASSERT_EQ(service.calls.size(), 1u) << c.path;
    EXPECT_EQ(service.calls[0], c.call);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "halcyra://app");
    EXPECT_EQ(header(response, "Cache-Control"), "no-store");
    EXPECT_FALSE(nlohmann::json::parse(response.body).is_discarded());
  }
}

// A bad token gives 401 and a foreign origin 403. The last two cases carry the right token, so the
// origin alone turns them away.
TEST(HttpRouter, RefusesWithoutTheTokenOrFromForeignPages) {
  struct Case {
    std::string target;
    std::string origin;
    int status;
  } cases[] = {
      {"/levels", "", 401},
      {"/levels?token=wrong", "halcyra://app", 401},
      {"/levels?token=" + token.substr(0, 47), "", 401},
      {with_token("/levels"), "http://evil.example", 403},
      {with_token("/session/start"), "https://127.0.0.1:8080", 403},
  };
  for (const auto& c : cases) {
    RecordingService service;
    // Each case is sent as POST, although /levels takes only GET. Getting 401 or 403 and not 405
    // shows that token and origin are checked before the method.
    auto response = handle_http({"POST", c.target, c.origin, ""}, token, service);
    EXPECT_EQ(response.status, c.status) << c.target << " " << c.origin;
    EXPECT_TRUE(service.calls.empty()) << "nothing runs for a refused request";
    if (c.status == 403) {
      EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "") << "no CORS for strangers";
    }
  }
}

// The token is right in each case and the origin is empty, which is accepted, so the errors come
// from the path, method or body. For /levels/watch, 0 and 31 lie just outside the range of 1 to
// 30, and "5" is refused because a string is not converted to a number.
TEST(HttpRouter, AnswersBadRequestsClearly) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* error;
  } cases[] = {
      {"GET", "/nope", "", 404, "Not found."},
      {"POST", "/levels", "", 405, "Use GET for this path."},
      {"GET", "/session/start", "", 405, "Use POST for this path."},
      {"POST", "/mic_transcription", "{oops", 400, "The request body is not valid JSON."},
      {"POST", "/mic_transcription", "[true]", 400, "The request body must be a JSON object."},
      {"POST", "/mic_transcription", R"({"enabled":"yes"})", 400, "\"enabled\" must be true or false."},
      {"POST", "/language", R"({})", 400, "\"language\" must be a string."},
      {"POST", "/levels/watch", R"({"seconds":0})", 400, "\"seconds\" must be a whole number from 1 to 30."},
      {"POST", "/levels/watch", R"({"seconds":31})", 400, "\"seconds\" must be a whole number from 1 to 30."},
      {"POST", "/levels/watch", R"({"seconds":"5"})", 400, "\"seconds\" must be a whole number from 1 to 30."},
  };
  for (const auto& c : cases) {
    RecordingService service;
    auto response = handle_http({c.method, with_token(c.path), "", c.body}, token, service);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(nlohmann::json::parse(response.body)["error"], c.error) << c.path;
    // The body is checked in full before the service is called, so a refused request changes
    // nothing.
    EXPECT_TRUE(service.calls.empty());
  }
}

TEST(HttpRouter, AnswersPreflightForTheAppOnly) {
  RecordingService service;
  // A preflight is answered by the router itself with 204 and no body. The origin sent is echoed
  // back, here the local development page and in the routing test the app's own scheme.
  auto ok = handle_http({"OPTIONS", with_token("/mic_transcription"), "http://localhost:8080", ""}, token, service);
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), "http://localhost:8080");
  // What the web engine sends with the UI's JSON bodies and its uncached requests.
  for (const char* name : {"Content-Type", "Cache-Control", "Pragma"}) {
    // Looks for each name inside the combined header value, so their order and separators do not
    // matter.
    EXPECT_NE(header(ok, "Access-Control-Allow-Headers").find(name), std::string::npos) << name;
  }
  auto foreign = handle_http({"OPTIONS", with_token("/mic_transcription"), "http://evil.example", ""}, token, service);
  EXPECT_EQ(foreign.status, 403);
}

}  // namespace
}  // namespace audio_service
