/*
 * Runs real child processes through helper_command and checks what comes back. Each test writes a
 * shell script where the helper is expected, so arguments, input, output, exit status and signals
 * pass through the system as in a normal run. failure_of turns a failed run into its text, which
 * most of the error tests compare whole.
 */
#include "capture/helper_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "capture/tests/fake_helper.h"

namespace capture_helper {
namespace {

// Only HelperError is caught, so a failure of another type escapes and fails the test instead of
// passing as a text.
std::string failure_of(platform::Paths& paths, std::string_view word = "screenshot") {
  try {
    helper_command(paths, word);
  } catch (const HelperError& error) {
    return error.what();
  }
  ADD_FAILURE() << "the helper run did not fail";
  return {};
}

TEST(HelperPath, IsTheExecutableInsideTheResourceFolder) {
  test_support::FakeHelperInstall install;
  install.install_script("exit 0");
  auto path = helper_path(install.paths);
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(path, install.helper()));
}

TEST(HelperPath, ReportsAMissingHelperOrAnUnresolvableResourceFolder) {
  test_support::FakeHelperInstall install;
  EXPECT_EQ(failure_of(install.paths), "The macOS capture helper is missing. Reinstall HalcyraAI.");
  std::filesystem::create_directory(install.helper());  // a folder is not the helper
  EXPECT_EQ(failure_of(install.paths), "The macOS capture helper is missing. Reinstall HalcyraAI.");
  // The folder from the step above is still in place, so this text shows that the resolver's own
  // error wins over the missing-helper text.
  install.paths.unavailable = true;
  EXPECT_EQ(failure_of(install.paths), "No home directory is known");
}

TEST(HelperCommand, PassesTheOneWordAndTheInputAndReturnsStandardOutputUnchanged) {
  test_support::FakeHelperInstall install;
  // The script prints the argument count and the first argument, copies its input, then adds a
  // space and a newline that trimming would remove.
  install.install_script(R"(printf '%s|%s|' "$#" "$1"; cat; printf ' \n')");
  // The lengths are explicit because of the zero byte inside: 16 bytes of prefix, 6 of input and 2
  // at the end make 24.
  EXPECT_EQ(helper_command(install.paths, "keychain-save", std::string_view("in\0put", 6)),
            std::string("1|keychain-save|in\0put \n", 24));
  // Without input the helper sees the end of its input at once.
  EXPECT_EQ(helper_command(install.paths, "keychain-load"), "1|keychain-load| \n");
}

TEST(HelperCommand, AFailedRunGivesItsTrimmedStandardError) {
  struct Case {
    const char* script;
    std::string failure;
  };
  // In turn: standard output is dropped on failure, a silent failure gives an empty text, tabs are
  // trimmed too, the lone byte 0xFF becomes one U+FFFD, and text written before death by a signal
  // is still reported.
  const Case cases[] = {
      {"printf '  No display is available.\\n\\n' >&2; echo ignored; exit 1", "No display is available."},
      {"exit 3", ""},
      {"printf '\\tCapture stopped: gone\\n' >&2; exit 2", "Capture stopped: gone"},
      {"printf 'bad \\377 byte\\n' >&2; exit 1", "bad \xEF\xBF\xBD byte"},
      {"echo 'killed' >&2; kill -9 $$", "killed"},
  };
  for (const auto& c : cases) {
    test_support::FakeHelperInstall install;
    install.install_script(c.script);
    EXPECT_EQ(failure_of(install.paths), c.failure) << c.script;
  }
}

TEST(HelperCommand, AHelperThatCannotBeStartedIsNamedWithTheSystemsText) {
  test_support::FakeHelperInstall install;
  install.install_script("exit 0", /*executable=*/false);
  EXPECT_EQ(failure_of(install.paths), "Could not start the macOS helper: Permission denied");
}

TEST(HelperCommand, AHungHelperIsKilledAfterItsTimeLimit) {
  test_support::FakeHelperInstall install;
  // With exec the sleep takes the place of the shell, so the kill reaches it. As a child of the
  // shell it could live on and hold the output pipes open.
  install.install_script("exec sleep 30");
  const auto start = std::chrono::steady_clock::now();
  try {
    helper_command(install.paths, "screenshot", std::nullopt, std::chrono::seconds(1));
    ADD_FAILURE() << "the helper run did not fail";
  } catch (const HelperError& error) {
    EXPECT_STREQ(error.what(), "The macOS helper did not finish within 1 second.");
  }
  // Ten seconds lies well between the limit of 1 and the sleep of 30, which leaves room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(timed_out_text(kHelperTimeLimit), "The macOS helper did not finish within 60 seconds.");
}

TEST(HelperCommand, AFailedWaitGivesTheSystemsTextNotAStartFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so ignoring SIGCHLD does not spread to the other tests.
  // The exit code carries the result of the comparison back.
  EXPECT_EXIT(
      {
        test_support::FakeHelperInstall install;
        install.install_script("exit 0");
        // Children of a process that ignores SIGCHLD are reaped by the system: the wait fails.
        std::signal(SIGCHLD, SIG_IGN);
        std::exit(failure_of(install.paths) == "No child processes" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HelperCommand, AHelperThatIgnoresItsInputDoesNotBreakTheCaller) {
  test_support::FakeHelperInstall install;
  // Closing standard input leaves the pipe without a reader, so the caller's write of 1 MiB meets
  // a broken pipe. That must neither end the caller nor hide the output of a run with status 0.
  install.install_script("exec 0<&-; echo done");
  // Big enough to fill the pipe after the helper has closed it.
  EXPECT_EQ(helper_command(install.paths, "keychain-other", std::string(1 << 20, 'x')), "done\n");
}

}  // namespace
}  // namespace capture_helper
