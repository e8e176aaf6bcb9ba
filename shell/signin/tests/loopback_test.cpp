// The receiver over real loopback sockets, driven through its commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "bridge/args.h"
#include "platform/fake/fakes.h"
#include "signin/module.h"
#include "window/commands.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kAccepted =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}";
const std::string kRefused =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"
    "{\"ok\":false}";

// A client socket to 127.0.0.1:port; -1 when nothing listens there.
int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Reads give up after 10 s, so a receiver that never answers makes a test fail on a short
  // response instead of hanging it.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // The kernel may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a
    // connection closed by the peer into an error return; otherwise SIGPIPE would end the whole
    // test process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
}

std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero is the end of the stream, negative an error or the receive timeout. Both end the loop,
    // and the caller gets whatever had arrived by then.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// One request, sent as the browser would (without closing its side first).
std::string http_exchange(uint16_t port, const std::string& request) {
  int fd = connect_to(port);
  // A marker no HTTP response can equal, so a caller can tell a closed port from an empty answer.
  if (fd < 0) return "<refused>";
  send_all(fd, request);
  std::string response = read_to_end(fd);
  ::close(fd);
  return response;
}

constexpr const char* kState = "attempt-state-0123456789";

// A result body as the completion page posts it for this attempt: `members` beside its state.
std::string result(const std::string& members) {
  // The argument is the inside of an object without its braces: "code":"c1" becomes {"code":"c1"}.
  // The state is set after parsing, so it replaces one given among the members.
  json body = json::parse("{" + members + "}");
  body["state"] = kState;
  return body.dump();
}

// The origin has three forms: "own" stands for the address of the receiver on this port, an empty
// string leaves the header out, and other text is sent as it is.
std::string post_request(uint16_t port, const std::string& body, const std::string& origin = "own") {
  std::string origin_header;
  if (origin == "own")
    origin_header = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
  else if (!origin.empty())
    origin_header = "Origin: " + origin + "\r\n";
  return "POST /session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\n" + origin_header + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string post(uint16_t port, const std::string& body, const std::string& origin = "own") {
  return http_exchange(port, post_request(port, body, origin));
}

uint16_t port_of(const std::string& url) {
  const std::string prefix = "http://127.0.0.1:";
  EXPECT_TRUE(url.starts_with(prefix)) << url;
  EXPECT_TRUE(url.ends_with("/callback")) << url;
  // std::stoi stops at the first character that is not a digit, so "40123/callback" gives 40123.
  return static_cast<uint16_t>(std::stoi(url.substr(prefix.size())));
}

// Builds a new module, window and loop for each test and wraps the commands as plain calls. The
// flag window::SIGNIN_HIDDEN is global and would carry over between tests, so SetUp clears it.
class LoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    windows.windows["main"] = &window;
    app::ModuleContext module{context, commands, steps, hooks};
    signin::install(module);
    slot = signin::installed();
    window::SIGNIN_HIDDEN = false;
  }
  // Runs after a failed assertion too, so a test need not stop its own receiver. The command also
  // succeeds when none is running.
  void TearDown() override { call("stop_oauth_loopback"); }

  // Sync commands run on the loop thread, as in the shell; the blocking wait
  // runs on the caller's thread, standing in for the long-wait pool.
  json call(const std::string& name, const json& args = json::object()) {
    const bridge::Command* command = commands.find(name);
    EXPECT_NE(command, nullptr) << name;
    if (command->kind != bridge::Kind::sync) return command->handler(args);
    json value;
    std::exception_ptr failure;
    loop.run_and_wait([&] {
      // A failure is caught on the loop thread and thrown again on the caller's, so tests see the
      // handler's own exception type.
      try {
        value = command->handler(args);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return value;
  }
  uint16_t start() { return port_of(call("start_oauth_loopback", {{"state", kState}}).get<std::string>()); }

  // The wait's outcome: the payload, or the failure text as a JSON string.
  struct WaitOutcome {
    bool ok;
    json value;
  };
  WaitOutcome wait(uint64_t timeout_ms) {
    try {
      return {true, call("wait_oauth_loopback", {{"timeoutMs", timeout_ms}})};
    } catch (const std::exception& e) {
      return {false, json(e.what())};
    }
  }
  std::future<WaitOutcome> wait_async(uint64_t timeout_ms) {
    // The async policy starts the wait on its own thread. A deferred one would begin only at
    // get(), and results posted in between would no longer meet a running wait.
    return std::async(std::launch::async, [this, timeout_ms] { return wait(timeout_ms); });
  }
  void expect_overlay_restored() {
    // Waiting for an empty task lets overlay work already queued on the loop finish before the
    // window is inspected.
    loop.run_and_wait([] {});
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.on_top);
    EXPECT_FALSE(window.focusable);
    EXPECT_FALSE(window::SIGNIN_HIDDEN.load());
  }

  fake::WindowRegistry windows;
  fake::Window window;
  // Declared after the windows: tasks still queued at the end run before they go.
  fake::EventLoop loop;
  fake::Emitter emitter;
  fake::Paths paths{"/nonexistent"};
  fake::Opener opener;
  // Built from the members above it, which must stay declared earlier because members are
  // constructed in declaration order.
  app::ShellContext context{loop, windows, emitter, paths, opener};
  bridge::CommandTable commands;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  std::shared_ptr<signin::LoopbackSlot> slot;
};

// The whole object is compared, so these four members must be present and nothing else, not even
// the state that came with the post.
json payload(const char* code, const char* access, const char* refresh, const char* error) {
  return {{"code", code}, {"access_token", access}, {"refresh_token", refresh}, {"error", error}};
}

// The wait blocks its thread until a result or the time limit. As a sync command it would hold up
// the loop thread for all that time.
TEST_F(LoopbackTest, CommandsRunWhereTheyMust) {
  EXPECT_EQ(commands.find("start_oauth_loopback")->kind, bridge::Kind::sync);
  EXPECT_EQ(commands.find("wait_oauth_loopback")->kind, bridge::Kind::long_wait);
  EXPECT_EQ(commands.find("stop_oauth_loopback")->kind, bridge::Kind::sync);
}

TEST_F(LoopbackTest, ServesTheCompletionPageOnlyToTheAttemptsOwnAddress) {
  uint16_t port = start();
  const auto get = [&](const std::string& target) {
    return http_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  };
  // The state must be found wherever it stands among the parameters, first or last.
  for (const std::string& target :
       {std::string("/callback?state=") + kState + "&code=abc", std::string("/callback?code=abc&state=") + kState}) {
    std::string response = get(target);
    EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n")) << target;
    EXPECT_NE(response.find("Cue ready."), std::string::npos) << target;
  }
  // These cover a state of another attempt, a token only in the fragment, and two addresses
  // without parameters.
  for (const char* target : {"/callback?code=abc&state=xyz", "/callback#access_token=t", "/", "/anything/else"}) {
    std::string response = get(target);
    EXPECT_TRUE(response.starts_with("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"))
        << target;
    EXPECT_NE(response.find(signin::kRefusedText), std::string::npos) << target;
  }
}

// Another site sends the browser to the receiver with its own tokens (or its
// own code) while the user signs in: none of it reaches the waiting UI, and
// the user's genuine result still does.
TEST_F(LoopbackTest, ForgedCallbackWithTokensAndAWrongStateNeverReachesTheWaiter) {
  uint16_t port = start();
  const std::string forged_body =
      R"({"code":"attacker-code","access_token":"attacker-access","refresh_token":"attacker-refresh","error":"",)"
      R"("state":"someone-elses-state-0000"})";
  EXPECT_EQ(post(port, forged_body), kRefused);
  EXPECT_EQ(post(port, R"({"access_token":"attacker-access","refresh_token":"attacker-refresh"})"), kRefused);
  // Refused posts come both before and during this wait, so its timeout shows that none was kept
  // for later and none was passed on.
  auto pending = wait_async(1000);
  EXPECT_EQ(post(port, R"({"code":"attacker-code","state":""})"), kRefused);
  WaitOutcome timed_out = pending.get();
  EXPECT_FALSE(timed_out.ok);
  EXPECT_EQ(timed_out.value, "Google sign-in timed out. Please try again.");

  uint16_t second = start();
  EXPECT_EQ(post(second, forged_body), kRefused);
  // The state is right, so the post is accepted, but the extra access token is dropped: the
  // payload expected below has it empty.
  EXPECT_EQ(post(second, result(R"("code":"genuine","access_token":"smuggled")")), kAccepted);
  EXPECT_EQ(wait(5000).value, payload("genuine", "", "", ""));
}

TEST_F(LoopbackTest, StartRefusesAStateThatCouldBeGuessedOrBreakTheAddress) {
  // The first two are shorter than 16 characters. The others have 19 and 20, so only the space, or
  // the "&" and "=", can get them refused.
  for (const json& args : {json{{"state", ""}}, json{{"state", "short"}}, json{{"state", "with space in it xx"}},
                           json{{"state", "with&ampersand=xxxxx"}}}) {
    try {
      call("start_oauth_loopback", args);
      ADD_FAILURE() << "accepted " << args;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "That sign-in state is not valid.") << args;
    }
    EXPECT_EQ(slot->active(), std::optional<bool>(false)) << args;
  }
  // A missing state or one of the wrong type fails as an argument error, not with the message for
  // an invalid state.
  for (const json& args : {json::object(), json{{"state", 42}}}) {
    EXPECT_THROW(call("start_oauth_loopback", args), bridge::ArgumentError) << args;
  }
}

TEST_F(LoopbackTest, ResultPostedBeforeTheWaitIsReturnedAtOnce) {
  uint16_t port = start();
  EXPECT_EQ(post(port, result(R"("code":"c1","access_token":"a1","refresh_token":"r1","error":"")")), kAccepted);
  // A second result gets the same answer as the first but does not replace it: the wait below
  // returns "c1".
  EXPECT_EQ(post(port, result(R"("code":"second")")), kAccepted);
  WaitOutcome outcome = wait(60000);
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(outcome.value, payload("c1", "", "", ""));
  EXPECT_EQ(outcome.value.dump(), json(outcome.value).dump());
  expect_overlay_restored();
}

TEST_F(LoopbackTest, ResultPostedDuringTheWaitEndsIt) {
  uint16_t port = start();
  auto pending = wait_async(60000);
  // Gives the other thread time to enter the wait. Should it be slower, the result would already
  // be there and the test would still pass.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(post(port, result(R"("error":"access_denied")")), kAccepted);
  WaitOutcome outcome = pending.get();
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(outcome.value, payload("", "", "", "access_denied"));
}

TEST_F(LoopbackTest, UnusableBodiesAreRefused) {
  struct Case {
    const char* name;
    std::string body;
  };
  // A body cut off at the 8192-byte read no longer parses, so its state is lost too.
  std::string huge = result(R"("code":")" + std::string(20 * 1024, 'x') + R"(")");
  uint16_t port = start();
  // The first body is not JSON; the second parses but is an array, so it has no state member to
  // compare.
  for (const Case& c : {Case{"not_json", "code=abc"}, Case{"array", R"(["abc"])"}, Case{"twenty_kilobytes", huge}}) {
    EXPECT_EQ(post(port, c.body), kRefused) << c.name;
  }
  EXPECT_FALSE(wait(1000).ok);
}

TEST_F(LoopbackTest, HeadersAndBodyInSeparateSegmentsStillMakeOneResult) {
  uint16_t port = start();
  std::string request = post_request(port, result(R"("code":"split")"));
  // The four added characters are the blank line itself, so the first segment holds the complete
  // headers and no body. The receiver must then go by Content-Length and keep reading.
  size_t head_end = request.find("\r\n\r\n") + 4;
  int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  send_all(fd, request.substr(0, head_end));
  // Without the pause both parts could arrive in a single read, and the split would not be tested.
  std::this_thread::sleep_for(150ms);
  send_all(fd, request.substr(head_end));
  EXPECT_EQ(read_to_end(fd), kAccepted);
  ::close(fd);
  EXPECT_EQ(wait(5000).value, payload("split", "", "", ""));
}

TEST_F(LoopbackTest, SilentConnectionDoesNotBlockTheReceiverForever) {
  uint16_t port = start();
  int silent = connect_to(port);
  ASSERT_GE(silent, 0);
  auto pending = wait_async(20000);
  // This client stops reading after 10 s, so the silent connection must no longer hold up the
  // receiver by then.
  EXPECT_EQ(post(port, result(R"("code":"after-silent")")), kAccepted);
  WaitOutcome outcome = pending.get();
  EXPECT_EQ(outcome.value, payload("after-silent", "", "", ""));
  ::close(silent);
}

// A client trickling one byte every 200 ms never completes its request; the
// receiver hangs up on it at the connection's deadline instead of serving it
// for as long as it keeps sending, and a genuine result gets through after.
TEST_F(LoopbackTest, SlowByteClientIsCutOffAtTheConnectionDeadline) {
  uint16_t port = start();
  int slow = connect_to(port);
  ASSERT_GE(slow, 0);
  // Contains no line end, so the request stays unfinished however much of it is sent.
  const std::string trickle = "GET /callback?state=" + std::string(kState) + std::string(40, 'x');
  bool cut_off = false;
  for (size_t sent = 0; sent < trickle.size() && !cut_off; ++sent) {  // 60 bytes: 12 s at most
    // Sending fails once the receiver has closed the connection, which counts as being cut off.
    if (::send(slow, &trickle[sent], 1, MSG_NOSIGNAL) != 1) {
      cut_off = true;
      break;
    }
    std::this_thread::sleep_for(200ms);
    char byte;
    // Looks without blocking, so the pace stays at one byte per 200 ms. A negative result usually
    // means nothing has arrived yet, and the loop goes on.
    ssize_t n = ::recv(slow, &byte, 1, MSG_DONTWAIT);
    if (n >= 0) cut_off = true;  // the answer or the end of the stream: the receiver is done with it
  }
  ::close(slow);
  EXPECT_TRUE(cut_off) << "the receiver kept serving a client that never finished its request";
  EXPECT_EQ(post(port, result(R"("code":"after-slow")")), kAccepted);
  EXPECT_EQ(wait(5000).value, payload("after-slow", "", "", ""));
}

TEST_F(LoopbackTest, PostFromAnotherOriginNeverReachesTheWaiter) {
  uint16_t port = start();
  EXPECT_EQ(post(port, result(R"("code":"forged")"), "https://evil.example"), kRefused);
  EXPECT_EQ(post(port, result(R"("code":"forged")"), "null"), kRefused);
  auto pending = wait_async(1000);
  EXPECT_EQ(post(port, result(R"("code":"forged")"), "http://localhost:" + std::to_string(port)), kRefused);
  WaitOutcome timed_out = pending.get();
  EXPECT_FALSE(timed_out.ok);
  EXPECT_EQ(timed_out.value, "Google sign-in timed out. Please try again.");

  // The real page's post, and a local program's (no Origin), do arrive.
  uint16_t second = start();
  EXPECT_EQ(post(second, result(R"("code":"forged")"), "https://evil.example"), kRefused);
  EXPECT_EQ(post(second, result(R"("code":"genuine")")), kAccepted);
  // Accepted, yet the wait still returns "genuine", because the first accepted result is the one
  // kept.
  EXPECT_EQ(post(second, result(R"("code":"local")"), ""), kAccepted);
  EXPECT_EQ(wait(5000).value, payload("genuine", "", "", ""));
}

TEST_F(LoopbackTest, StartingAgainStopsTheFirstReceiver) {
  uint16_t first = start();
  uint16_t second = start();
  EXPECT_NE(first, second);
  // The first listener closes within a poll interval or two.
  std::string response;
  // Retries up to 100 times with 20 ms between, about 2 s of pauses. Answers given meanwhile are
  // not checked, since the old receiver may still serve a request while closing.
  for (int i = 0; i < 100 && response != "<refused>"; ++i) {
    response = http_exchange(first, post_request(first, result(R"("code":"old")")));
    if (response != "<refused>") std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(response, "<refused>");
  EXPECT_EQ(post(second, result(R"("code":"new")")), kAccepted);
  // The "old" results posted to the first port must not show up in the second attempt's wait.
  EXPECT_EQ(wait(5000).value, payload("new", "", "", ""));
}

TEST_F(LoopbackTest, StopDuringAWaitTimesItOutAndShowsTheOverlay) {
  start();
  // Puts the window in the hidden state of a running sign-in, so the check at the end can tell
  // that the overlay was really brought back.
  window.visible = false;
  window.on_top = false;
  window::SIGNIN_HIDDEN = true;
  // Three minutes is the longest wait allowed, so an end within the 5 s below can only come from
  // the stop.
  auto pending = wait_async(180000);
  std::this_thread::sleep_for(100ms);
  call("stop_oauth_loopback");
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << "the wait must end with the stop";
  WaitOutcome outcome = pending.get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "Google sign-in timed out. Please try again.");
  expect_overlay_restored();
  EXPECT_EQ(slot->active(), std::optional<bool>(false));
}

TEST_F(LoopbackTest, WaitWithoutAReceiverFailsAndStillRestoresTheOverlay) {
  window::SIGNIN_HIDDEN = true;
  WaitOutcome outcome = wait(1000);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "Google sign-in is not waiting.");
  expect_overlay_restored();

  uint16_t port = start();
  post(port, result(R"("code":"once")"));
  EXPECT_TRUE(wait(5000).ok);
  // Hides the overlay again, so the check below proves that the failing second wait restores it
  // and not the earlier one.
  window.visible = false;
  window::SIGNIN_HIDDEN = true;
  // One result ends the attempt for waiters: a further wait fails at once, although the receiver
  // still runs and answers.
  WaitOutcome again = wait(5000);
  EXPECT_EQ(again.value, "Google sign-in is not waiting.");
  expect_overlay_restored();
  // The receiver keeps answering; later results are discarded.
  EXPECT_EQ(post(port, result(R"("code":"late")")), kAccepted);
}

TEST_F(LoopbackTest, IllTypedTimeoutIsRefusedBeforeTheBodyRuns) {
  // Missing, negative and text values are each refused; the number must be an unsigned integer,
  // and "1000" is not converted.
  for (const json& args : {json::object(), json{{"timeoutMs", -1}}, json{{"timeoutMs", "1000"}}}) {
    EXPECT_THROW(call("wait_oauth_loopback", args), bridge::ArgumentError) << args;
  }
  uint16_t port = start();
  post(port, result(R"("code":"kept")"));
  EXPECT_EQ(wait(5000).value, payload("kept", "", "", ""));
}

TEST(WaitLimit, IsClampedToOneSecondThroughThreeMinutes) {
  struct Case {
    uint64_t requested;
    int64_t ms;
  };
  // The pairs sit on both sides of each limit: 999 becomes 1000 while 1001 stays, and 180001
  // becomes 180000. The largest uint64_t must be limited before it is made signed; converted first
  // it would be -1 and end up as 1000.
  for (const Case& c : {Case{0, 1000}, Case{1, 1000}, Case{999, 1000}, Case{1000, 1000}, Case{1001, 1001},
                        Case{179999, 179999}, Case{180000, 180000}, Case{180001, 180000}, Case{600000, 180000},
                        Case{std::numeric_limits<uint64_t>::max(), 180000}}) {
    EXPECT_EQ(signin::wait_limit(c.requested).count(), c.ms) << c.requested;
  }
}

TEST_F(LoopbackTest, ZeroTimeoutStillWaitsOneSecond) {
  uint16_t port = start();
  auto pending = wait_async(0);
  // Longer than the zero asked for and shorter than the one-second minimum, so the post succeeds
  // in reaching the waiter only if the minimum applies.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(post(port, result(R"("code":"in-time")")), kAccepted);
  EXPECT_EQ(pending.get().value, payload("in-time", "", "", ""));

  start();
  // Taken before the call, so any overhead only adds to the measured time and cannot make a full
  // second look short.
  auto started = std::chrono::steady_clock::now();
  WaitOutcome outcome = wait(0);
  EXPECT_EQ(outcome.value, "Google sign-in timed out. Please try again.");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);
}

TEST_F(LoopbackTest, LongTimeoutIsNotCutShort) {
  uint16_t port = start();
  auto pending = wait_async(600000);
  // The requested 600000 ms is limited to 180000. Posting after 1.5 s shows that the wait did not
  // fall back to the one-second minimum.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(post(port, result(R"("code":"late-but-fine")")), kAccepted);
  EXPECT_EQ(pending.get().value, payload("late-but-fine", "", "", ""));
}

TEST_F(LoopbackTest, ReceiverActiveFollowsStartAndStop) {
  // Compared with an optional holding false, so an empty answer would fail as well.
  EXPECT_EQ(signin::receiver_active(), std::optional<bool>(false));
  start();
  EXPECT_EQ(signin::receiver_active(), std::optional<bool>(true));
  call("stop_oauth_loopback");
  EXPECT_EQ(signin::receiver_active(), std::optional<bool>(false));
}

TEST_F(LoopbackTest, StopRestoresTheOverlayEvenWithoutAReceiver) {
  // No receiver has been started, so the restored window can only be the work of the stop command
  // itself.
  window.visible = false;
  window::SIGNIN_HIDDEN = true;
  EXPECT_EQ(call("stop_oauth_loopback"), json(nullptr));
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.on_top);
  EXPECT_TRUE(window.skip_taskbar);
  EXPECT_FALSE(window.focusable);
  EXPECT_FALSE(window::SIGNIN_HIDDEN.load());
}

}  // namespace
