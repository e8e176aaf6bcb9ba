/*
 * Runs real system programs through run_and_capture and spawn to check captured streams, time
 * limits, exit reports, the environment and errors. run_and_capture returns both streams together
 * with the status, while spawn hands back a child that the test itself reads from and waits for.
 */
#include "halcyra/common/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

TEST(RunAndCapture, FeedsInputAndSeparatesTheStreams) {
  auto r = common::run_and_capture({"/bin/sh", "-c", "cat; echo oops >&2; exit 3"}, "hello");
  EXPECT_EQ(r.out, "hello");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 3);
}

TEST(RunAndCapture, LargeOutputBothWaysDoesNotDeadlock) {
  // The child writes a lot before it has read everything; both pipes exceed their buffers.
  std::string input(4 * 1024 * 1024, 'x');
  // A parent that sent all its input before reading would wait for the child while the child waits
  // for it.
  auto r = common::run_and_capture(
      {"/bin/sh", "-c", "head -c 3000000 /dev/zero; cat >/dev/null; head -c 2000000 /dev/zero >&2"}, input);
  EXPECT_EQ(r.out.size(), 3000000u);
  EXPECT_EQ(r.err.size(), 2000000u);
  EXPECT_TRUE(r.status.success());
}

TEST(RunAndCapture, AChildPastItsTimeLimitIsKilledAndReaped) {
  const auto start = std::chrono::steady_clock::now();
  // exec replaces the shell with sleep, so the kill hits the process that holds the output pipes.
  // A sleep running as the shell's child could keep them open for the full 30 seconds.
  auto r = common::run_and_capture({"/bin/sh", "-c", "echo partial; exec sleep 30"}, "", std::nullopt,
                                   std::chrono::milliseconds(300));
  // Ten seconds leaves room for a slow machine but is well short of the sleep, so passing means
  // the child was cut off.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.status.exited);
  EXPECT_EQ(r.status.signal, SIGKILL);

  auto quick = common::run_and_capture({"/bin/sh", "-c", "echo done"}, "", std::nullopt, std::chrono::seconds(30));
  EXPECT_FALSE(quick.timed_out);
  EXPECT_EQ(quick.out, "done\n");
}

// A failed wait is not a failed start: it says what the system said about the wait.
TEST(RunAndCapture, AFailedWaitIsARunErrorWithTheSystemsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a process of its own, so ignoring SIGCHLD does not reach the other
  // tests. Its exit code tells the outcomes apart: 0 is the expected error, 2 a RunError with
  // another code, 3 another system_error, 4 no exception.
  EXPECT_EXIT(
      {
        // Children of a process that ignores SIGCHLD are reaped by the system: waitpid finds none.
        std::signal(SIGCHLD, SIG_IGN);
        try {
          common::run_and_capture({"/bin/sh", "-c", "exit 0"}, "");
        } catch (const common::RunError& error) {
          std::exit(error.code() == std::errc::no_child_process ? 0 : 2);
        } catch (const std::system_error&) {
          std::exit(3);
        }
        std::exit(4);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Spawn, MissingProgramReportsTheSystemText) {
  try {
    common::SpawnOptions o;
    o.argv = {"/nonexistent/program"};
    common::spawn(o);
    FAIL() << "spawn should have thrown";
  } catch (const std::system_error& e) {
    // The text must match exactly, so a prefix such as the program's path would fail here.
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
}

TEST(Spawn, ExplicitEnvironmentIsAllTheChildSees) {
  common::SpawnOptions o;
  o.argv = {"/usr/bin/env"};
  o.env = std::vector<std::string>{"ONLY=this"};
  o.out = common::Stdio::pipe();
  auto child = common::spawn(o);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(child.stdout_fd(), buf, sizeof buf)) > 0) out.append(buf, n);
  // The wait comes after read has reported the end of the output; waiting first could hang with a
  // child that fills the pipe.
  EXPECT_TRUE(child.wait().success());
  EXPECT_EQ(out, "ONLY=this\n");
}

TEST(Spawn, KillAndWaitReapsAndReportsTheSignal) {
  common::SpawnOptions o;
  o.argv = {"/bin/sleep", "30"};
  auto child = common::spawn(o);
  // No value means the child is still running, so the kill below meets a live process.
  EXPECT_FALSE(child.try_wait().has_value());
  auto status = child.kill_and_wait();
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGKILL);
  EXPECT_TRUE(child.reaped());
}

}  // namespace
