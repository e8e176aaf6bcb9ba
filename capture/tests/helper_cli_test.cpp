// The helper's command line as its callers see it: words, streams, statuses.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>

#include "helper_run.h"

namespace {

using test_support::run_helper;

// The list probes near misses of real commands: "screen" is only a prefix of "screenshot",
// "STATUS" differs in case, "keychain" lacks the dash that the next test's words have, and "" is a
// word of its own, unlike the empty command line that means status.
TEST(HelperCommandLine, UnknownWordsFailWithTheFixedTextAndNothingOnStandardOutput) {
  for (const char* word : {"screen", "STATUS", "keychain", "", "help"}) {
    auto result = run_helper({word, "extra"});
    EXPECT_EQ(result.status.code, 1) << word;
    EXPECT_EQ(result.err, "Unknown capture command.\n") << word;
    EXPECT_EQ(result.out, "") << word;
  }
}

// Any of these words starting with "keychain-" ends with status 0 and no output, even though it
// names no real command. That sets them apart from the unknown words above, which end with status
// 1.
TEST(HelperCommandLine, OtherKeychainWordsSucceedAndDoNothing) {
  for (const char* word : {"keychain-", "keychain-delete", "keychain-save2"}) {
    auto result = run_helper({word}, "ignored input");
    EXPECT_TRUE(result.status.success()) << word << ": " << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST(HelperCommandLine, StatusIsTheDefaultAndIsOneCompactJsonObject) {
  // The first element spells out its type because the list's element type is deduced from it. The
  // last case shows that a second word after "status" is ignored, even one that is a command
  // itself.
  for (std::vector<std::string> words : {std::vector<std::string>{}, {"status"}, {"status", "screenshot"}}) {
    auto result = run_helper(words);
    ASSERT_TRUE(result.status.success()) << result.err;
    EXPECT_EQ(result.err, "");
    // This has to stop the test when it fails, since back() on an empty string is undefined.
    ASSERT_FALSE(result.out.empty());
    EXPECT_NE(result.out.back(), '\n');
    auto report = nlohmann::json::parse(result.out);
    ASSERT_TRUE(report.is_object());
    // The exact count makes an added key fail here, not only a missing one.
    EXPECT_EQ(report.size(), 3u);
    EXPECT_TRUE(report.at("screen_recording").is_boolean());
    EXPECT_TRUE(report.at("microphone").is_number_integer());
    EXPECT_GE(report.at("microphone").get<int>(), 0);
    EXPECT_LE(report.at("microphone").get<int>(), 3);
    EXPECT_EQ(report.at("backend"), "ScreenCaptureKit / AVAudioEngine");
  }
}

TEST(HelperCommandLine, WithoutADisplayScreenRecordingIsReportedFalseAndScreenshotFailsCleanly) {
  // Bare names remove the variables, so the helper finds no trace of a display whatever the test
  // runner's own session is. Status must still succeed and report false; only the screenshot turns
  // the missing display into an error.
  auto env = test_support::environment_with({"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
  auto status = run_helper({"status"}, {}, env);
  ASSERT_TRUE(status.status.success()) << status.err;
  EXPECT_EQ(nlohmann::json::parse(status.out).at("screen_recording"), false);

  auto shot = run_helper({"screenshot"}, {}, env);
  EXPECT_EQ(shot.status.code, 1);
  EXPECT_EQ(shot.err, "No display is available.\n");
  EXPECT_EQ(shot.out, "");
}

// A Wayland desktop hands out screenshots through its portal; without one the
// helper says so instead of returning an empty picture.
TEST(HelperCommandLine, AWaylandSessionWithoutAScreenshotPortalSaysSo) {
  // A session bus that is not there (one without a portal is shown in the real shell's tests).
  for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}) {
    // DISPLAY is not changed here, so where the runner has an X display the helper must still
    // treat the session as Wayland.
    auto env = test_support::environment_with({"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland", bus});
    auto shot = run_helper({"screenshot"}, {}, env);
    EXPECT_EQ(shot.status.code, 1) << bus;
    EXPECT_EQ(shot.err,
              "Screenshots of a Wayland desktop need the desktop's Screenshot portal, and this desktop offers none. "
              "Install xdg-desktop-portal and the portal backend for your desktop (xdg-desktop-portal-gnome, -kde or "
              "-wlr).\n")
        << bus;
    EXPECT_EQ(shot.out, "") << bus;
    EXPECT_EQ(nlohmann::json::parse(run_helper({"status"}, {}, env).out).at("screen_recording"), false);
  }
}

}  // namespace

namespace {

// Starts the helper as a grandchild ("keychain-save" waiting on a pipe this
// test keeps open), kills the middle process and reaps the orphaned helper as
// this process's sub-reaper.
TEST(HelperParentWatch, ExitsWithStatusZeroWhenItsParentGoesAway) {
  // As sub-reaper this process inherits the orphaned helper when the middle process dies. Without
  // it the helper would go to another ancestor and the waitpid on its pid below would fail.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int input[2], report[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(report), 0);
  const std::string helper = test_support::helper_executable();
  pid_t middle = ::fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[1]);
      const char* argv[] = {helper.c_str(), "keychain-save", nullptr};
      ::execv(helper.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    // The test did not fork the helper itself, so the middle process has to send it the pid
    // through the pipe.
    ssize_t ignored = ::write(report[1], &grandchild, sizeof grandchild);
    (void)ignored;
    // The middle process must stay alive as the helper's parent until the test kills it.
    for (;;) ::pause();
  }
  ::close(input[0]);
  ::close(report[1]);
  pid_t helper_pid = -1;
  ASSERT_EQ(::read(report[0], &helper_pid, sizeof helper_pid), static_cast<ssize_t>(sizeof helper_pid));
  ::close(report[0]);

  // Let the helper start its watch, then take its parent away.
  ::usleep(300 * 1000);
  ::kill(middle, SIGKILL);
  ::waitpid(middle, nullptr, 0);

  const auto killed = std::chrono::steady_clock::now();
  int status = 0;
  pid_t ended = 0;
  // WNOHANG returns 0 while the helper still runs, so this polls every 20 ms and gives up after
  // five seconds. The writing end of the input stays open until the loop is over; closing it
  // sooner would let the helper end because of its input, not its lost parent.
  while ((ended = ::waitpid(helper_pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - killed < std::chrono::seconds(5))
    ::usleep(20 * 1000);
  ::close(input[1]);
  if (ended == 0) {
    ::kill(helper_pid, SIGKILL);
    ::waitpid(helper_pid, nullptr, 0);
    FAIL() << "the helper outlived its parent";
  }
  ASSERT_EQ(ended, helper_pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // not 1: the input never ended
}

}  // namespace

namespace {

// Blocks until every writing end of the pipe is closed, which for a child's stream normally means
// the child has ended. A read error ends the loop like end of file.
std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(HelperKeychainSave, AGigabyteOnStandardInputIsRejectedWithoutBeingRead) {
  common::SpawnOptions options;
  options.argv = {test_support::helper_executable(), "keychain-save"};
  options.in = common::Stdio::pipe();
  options.out = common::Stdio::pipe();
  options.err = common::Stdio::pipe();
  common::Child child = common::spawn(options);
  const std::string chunk(1 << 20, 's');
  size_t written = 0;
  while (written < (size_t{1} << 30)) {
    // SIGPIPE is ignored in helper_run.h, so once the helper is gone this write fails with -1 and
    // does not kill the test. A write cut short returns the part that got through, and the next
    // one fails.
    ssize_t n = ::write(child.stdin_fd(), chunk.data(), chunk.size());
    if (n <= 0) break;  // the helper has stopped reading and gone
    written += static_cast<size_t>(n);
  }
  child.close_stdin();
  // Reading one stream to its end before the other works because the helper writes just one short
  // line, which fits in the pipe's buffer.
  const std::string out = read_to_end(child.stdout_fd());
  const std::string err = read_to_end(child.stderr_fd());
  auto status = child.wait();
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(err, "Invalid session size.\n");
  EXPECT_EQ(out, "");
  // The helper takes little more than 16384 bytes and the pipe buffers some more, so 8 MiB is a
  // generous bound that still lies far below the gigabyte on offer.
  EXPECT_LT(written, size_t{8} << 20);
}

}  // namespace
