/*
 * Runs the supervisor on its own thread through whole service lives: start, ready, exit, pause,
 * next launch, failure and shutdown. Small shell scripts play the service, and a fake clock
 * records each wait, so limits and pauses of many seconds are checked from the recorded values. A
 * test writes its programs into the Tree before calling start, then waits for a state or a number
 * of events before it inspects anything. The recorded events are in order, so an index into them
 * stands for a step in the service's life.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "harness.h"
#include "sidecar/ready_record.h"
#include "sidecar/service_log.h"

namespace sidecar::testing {
namespace {

// exec replaces the shell with sleep, so the pid the supervisor knows is the process that stays
// alive, and killing it leaves no child behind.
const std::string kPrintsReady = "echo 'HALCYRA_READY " + kReadyJson + "'\nexec sleep 600\n";

TEST(Supervisor, ServiceThatPrintsReadyGivesStartingThenPidThenReady) {
  Tree tree;
  // The line and the file both carry the record; only one "ready" may result.
  write_service(tree.frozen(), "printf '%s' '" + kReadyJson + "' > \"$HALCYRA_READY_FILE\"\n" + kPrintsReady);
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  // Waiting more than five further rounds gives the supervisor time to come across the second copy
  // of the record; checking at once could miss a duplicate event.
  size_t rounds = s.clock.sleeps().size();
  ASSERT_TRUE(wait_until([&] { return s.clock.sleeps().size() > rounds + 5; }));

  auto infos = s.infos();
  // The first event goes out before the process exists, with pid 0; the second adds the pid; the
  // third is the ready record.
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].state, "starting");
  EXPECT_EQ(infos[0].pid, 0u);
  EXPECT_EQ(infos[1].state, "starting");
  EXPECT_GT(infos[1].pid, 0u);
  EXPECT_EQ(infos[2].state, "ready");
  EXPECT_EQ(infos[2].pid, infos[1].pid);

  const ServiceInfo& ready = infos[2];
  EXPECT_EQ(ready.http_port, 4100);
  EXPECT_EQ(ready.ws_port, 4101);
  EXPECT_EQ(ready.version, "6.1.0");
  EXPECT_EQ(ready.build, "b77");
  EXPECT_EQ(ready.protocol, 2u);
  EXPECT_EQ(ready.last_error, "");
  EXPECT_EQ(ready.mode, "frozen");
  EXPECT_EQ(ready.executable, fs::canonical(tree.frozen()).string());
  EXPECT_EQ(ready.log_path, tree.log().string());
  EXPECT_EQ(ready.restarts, 0u);
  EXPECT_EQ(ready.token.size(), 48u);
  // The fake clock moves only when the supervisor waits; a record read on its first look is
  // ready at the very millisecond it started.
  EXPECT_GE(ready.ready_ms, ready.started_ms);
  EXPECT_TRUE(process_alive(static_cast<pid_t>(ready.pid)));
}

TEST(Supervisor, ServiceThatOnlyWritesTheReadyFileBecomesReady) {
  Tree tree;
  write_service(tree.frozen(), "printf '%s' '" + kReadyJson + "' > \"$HALCYRA_READY_FILE\"\nexec sleep 600\n");
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  EXPECT_EQ(s.service->snapshot().http_port, 4100);
  // Taking the record does not delete the file.
  EXPECT_TRUE(fs::exists(tree.ready_file(kShellPid)));
}

TEST(Supervisor, StaleReadyFileFromAnEarlierRunIsNotTaken) {
  Tree tree;
  // A complete, valid record under the very name this shell will use, so only its removal before
  // the start keeps it from being taken.
  write_file(tree.ready_file(kShellPid), kReadyJson);
  write_service(tree.frozen(), "exec sleep 600\n");
  Supervised s(tree);
  s.start();
  // More than 20 waits give the supervisor ample chances to pick up a file that was left in place.
  ASSERT_TRUE(wait_until([&] { return s.clock.sleeps().size() > 20; }));
  EXPECT_EQ(s.service->snapshot().state, "starting");
  EXPECT_EQ(s.count_state("ready"), 0u);
}

TEST(Supervisor, ServiceThatExitsAtOnceBacksOffThenFailsUntilARestartRequest) {
  Tree tree;
  // About 700 bytes of stderr per run, so the log soon outgrows the error's tail.
  write_service(tree.frozen(), "printf 'boom %0690d\\n' 0 >&2\nexit 3\n");
  Supervised s(tree, 20);
  s.start();
  ASSERT_TRUE(s.wait_for_state("failed", 30s));

  // The pause doubles from 1000 to 8000 ms, and the next step, 16000, is capped at 10000. Seven
  // pauses separate eight runs; the eighth end brings "failed" instead of another pause.
  EXPECT_EQ(s.clock.pauses(), (std::vector<int64_t>{1000, 2000, 4000, 8000, 10000, 10000, 10000}));
  ServiceInfo failed = s.service->snapshot();
  EXPECT_EQ(failed.restarts, 7u);  // the eighth run was started after seven ended
  EXPECT_EQ(failed.pid > 0, true);
  EXPECT_EQ(s.count_state("failed"), 1u);

  // The reason first, then at most 1200 bytes of the log's end.
  const std::string reason = "audio service exited (exit status: 3)\n";
  ASSERT_TRUE(failed.last_error.starts_with(reason)) << failed.last_error;
  std::string tail = failed.last_error.substr(reason.size());
  // Two runs already write 1392 bytes, so after eight the log is longer than the tail. The lower
  // bound shows that the tail is nearly full, with room for the trimmed newline.
  EXPECT_LE(tail.size(), 1200u);
  EXPECT_GT(tail.size(), 1100u);
  // The tail was trimmed, so the log has to lose its final newlines before the ends can be
  // compared.
  std::string log = read_file(tree.log());
  while (!log.empty() && log.back() == '\n') log.pop_back();
  EXPECT_TRUE(log.ends_with(tail));

  // Failed: it waits, polling, and starts nothing on its own.
  size_t events = s.infos().size();
  ASSERT_TRUE(wait_until([&] { return s.clock.sleeps().size() > 60 + 20; }));
  EXPECT_EQ(s.infos().size(), events);

  // Taken before the request, so that each later wait lies at or after this index.
  size_t sleeps_before = s.clock.sleeps().size();
  // The answer is the state at the moment of asking; the supervisor acts on the request at a later
  // poll.
  ServiceInfo answered = s.service->request_restart();
  EXPECT_EQ(answered.state, "failed");
  ASSERT_TRUE(wait_until([&] { return s.infos().size() > events; }));
  ServiceInfo next = s.infos()[events];
  EXPECT_EQ(next.state, "restarting");
  // The restart count goes on from 7 and is not reset by the request.
  EXPECT_EQ(next.restarts, 8u);
  EXPECT_EQ(next.pid, 0u);
  // Started at once: only failed-state polls between the request and the new run's first watch round.
  ASSERT_TRUE(wait_until([&] {
    auto sleeps = s.clock.sleeps();
    return std::find(sleeps.begin() + sleeps_before, sleeps.end(), kWatchRound) != sleeps.end();
  }));
  auto sleeps = s.clock.sleeps();
  // The wait above has proved that a watch round exists, so this loop ends inside the vector. A
  // restart pause in between would fail the comparison.
  for (size_t i = sleeps_before; sleeps[i] != kWatchRound; ++i) EXPECT_EQ(sleeps[i], kFailedPoll);
}

TEST(Supervisor, ServiceThatNeverGetsReadyIsKilledAfter30sAndTheNextLaunchIsTried) {
  Tree tree;
  write_service(tree.frozen(), "exec sleep 600\n");
  // Holds the second launch, an interpreter with a script, which is tried after the frozen
  // program.
  fs::path script_dir = tree.root / "cwd" / "python";
  // An interpreter that runs the "script" as shell code.
  write_service(script_dir / ".venv" / "bin" / "python", "exec /bin/sh \"$@\"\n");
  write_file(script_dir / "audio_service.py", kPrintsReady);
  Supervised s(tree, 20);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready", 30s));

  auto infos = s.infos();
  ASSERT_GE(infos.size(), 5u);
  // Events 0 and 1 belong to the frozen run, before and after its pid is known; event 2 reports
  // its end.
  pid_t frozen_pid = static_cast<pid_t>(infos[1].pid);
  EXPECT_EQ(infos[1].mode, "frozen");
  EXPECT_EQ(infos[2].state, "restarting");
  EXPECT_TRUE(infos[2].last_error.starts_with("audio service did not report ready within 30 s")) << infos[2].last_error;
  // The unresponsive process must be gone before another one takes its place.
  EXPECT_FALSE(process_alive(frozen_pid));
  EXPECT_EQ(infos.back().mode, "script");
  EXPECT_EQ(infos.back().executable, (script_dir / ".venv" / "bin" / "python").string());

  // 300 watch rounds reach exactly 30 s, which is not yet past the limit.
  auto sleeps = s.clock.sleeps();
  // Counts the unbroken watch rounds at the start; the first different wait is the restart pause.
  // At 100 ms each, round 301 brings the run to 30.1 s, past the limit.
  size_t rounds = 0;
  while (rounds < sleeps.size() && sleeps[rounds] == kWatchRound) ++rounds;
  EXPECT_EQ(rounds, 301u);
  EXPECT_EQ(s.clock.pauses().front(), 1000);
}

TEST(Supervisor, ServiceThatRanOverAMinuteIsRestartedAfter300ms) {
  Tree tree;
  // "crash" is looked up in the working directory, the program's own folder, which is where the
  // test creates it.
  write_service(tree.frozen(), "echo 'HALCYRA_READY " + kReadyJson + "'\n" +
                                   "while [ ! -e crash ]; do sleep 0.01; done\nrm crash\nexit 9\n");
  fs::path script_dir = tree.root / "cwd" / "python";
  write_service(script_dir / ".venv" / "bin" / "python", "exec /bin/sh \"$@\"\n");
  write_file(script_dir / "audio_service.py", "exec sleep 600\n");
  // The crash is one-shot: the restarted service waits again, so the restart count stays at one
  // however late the test looks.
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  // The clock must move before the crash is triggered; otherwise the run would count as shorter
  // than a minute and the pause would be 1000 ms.
  s.clock.advance(61s);
  write_file(tree.frozen().parent_path() / "crash", "");
  ASSERT_TRUE(wait_until([&] { return s.infos().back().restarts == 1; }));
  EXPECT_EQ(s.clock.pauses(), (std::vector<int64_t>{300}));

  auto infos = s.infos();
  ASSERT_GE(infos.size(), 5u);
  EXPECT_EQ(infos[3].state, "restarting");
  EXPECT_TRUE(infos[3].last_error.starts_with("audio service exited (exit status: 9)")) << infos[3].last_error;
  // The port of the dead process is cleared, so nobody is sent to it during the restart.
  EXPECT_EQ(infos[3].http_port, 0);
  // It had become ready, so the same launch is tried again rather than the next one.
  EXPECT_EQ(infos[4].mode, "frozen");
}

TEST(Supervisor, ProtocolMismatchIsReadyWithAComplaint) {
  Tree tree;
  write_service(tree.frozen(),
                R"(echo 'HALCYRA_READY {"http_port":4100,"ws_port":4101,"version":"9","protocol":3,"build":"x"}')"
                "\nexec sleep 600\n");
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  ServiceInfo info = s.service->snapshot();
  EXPECT_EQ(info.protocol, 3u);
  EXPECT_EQ(info.last_error, "Audio service protocol 3 does not match the app (expected 2). Reinstall HalcyraAI.");
}

TEST(Supervisor, RestartRequestKillsTheRunningServiceAndStartsAgain) {
  Tree tree;
  // Each start adds a line beside the program, which counts real starts independently of the
  // events.
  write_service(tree.frozen(), "echo started >> \"$(dirname \"$0\")/starts\"\n" + kPrintsReady);
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  pid_t first = static_cast<pid_t>(s.service->snapshot().pid);

  ServiceInfo answered = s.service->request_restart();
  EXPECT_EQ(answered.state, "ready");  // the state before the restart takes effect
  ASSERT_TRUE(wait_until([&] { return s.count_state("ready") == 2; }));
  EXPECT_FALSE(process_alive(first));
  auto infos = s.infos();
  bool saw_reason = false;
  // The reason is searched for in all events, because a snapshot taken after the second ready
  // shows only the latest state.
  for (const auto& info : infos) saw_reason |= info.last_error.starts_with("restart requested");
  EXPECT_TRUE(saw_reason);
  EXPECT_EQ(infos.back().restarts, 1u);
  // One short run has ended, which gives the first step of the back-off.
  EXPECT_EQ(s.clock.pauses(), (std::vector<int64_t>{1000}));
  EXPECT_EQ(read_file(tree.frozen().parent_path() / "starts"), "started\nstarted\n");
}

TEST(Supervisor, RestartRequestedDuringThePauseEndsTheNextRunAtItsFirstRound) {
  Tree tree;
  // Ends its first run at once, then stays up.
  write_service(tree.frozen(), "cd \"$(dirname \"$0\")\"\nif [ -e ran ]; then exec sleep 600; fi\ntouch ran\nexit 1\n");
  Supervised s(tree, 1);  // long enough real pauses to ask during one
  s.start();
  // The recorded pause shows that the first run has ended and the supervisor is between runs, so
  // no process is there to be killed by the request.
  ASSERT_TRUE(wait_until([&] { return s.clock.pauses().size() == 1; }));
  s.restart_requested = true;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& info : s.infos())
      if (info.last_error.starts_with("restart requested")) return true;
    return false;
  }));
  // The supervisor clears the flag when it takes the request, so one request ends one run.
  EXPECT_FALSE(s.restart_requested.load());
  // Taken at the first watch round: one round, then the next pause.
  ASSERT_TRUE(wait_until([&] { return s.clock.pauses().size() >= 2; }));
  auto sleeps = s.clock.sleeps();
  auto first_pause = std::find(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(1000));
  // Guards the two indexed reads below. Had the first ended run still counted, the second pause
  // would be 2000 ms.
  ASSERT_LE(first_pause + 3, sleeps.end());
  EXPECT_EQ(first_pause[1], kWatchRound);
  EXPECT_EQ(first_pause[2], std::chrono::milliseconds(1000));  // history emptied by the request
}

TEST(Supervisor, NothingToStartReportsMissingAndIgnoresRestartRequests) {
  // No program is written into the tree, so there is no launch to try.
  Tree tree;
  Supervised s(tree);
  s.start();
  // The supervisor ends on its own.
  s.thread.join();
  ServiceInfo info = s.service->snapshot();
  EXPECT_EQ(info.state, "failed");
  EXPECT_EQ(info.mode, "missing");
  EXPECT_EQ(info.last_error, "The audio service is missing from this installation. Reinstall HalcyraAI.");
  EXPECT_EQ(info.log_path, tree.log().string());
  ASSERT_EQ(s.infos().size(), 1u);

  // With the supervisor's thread gone, the call returns the unchanged state and emits nothing.
  // This differs from "failed" after repeated exits, where the supervisor keeps polling for a
  // request.
  EXPECT_EQ(s.service->request_restart(), info);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(s.infos().size(), 1u);
  EXPECT_EQ(s.service->snapshot(), info);
}

TEST(Supervisor, StartFailureIsTheReasonAndTheNextLaunchIsTried) {
  Tree tree;
  write_file(tree.frozen(), "not a program");  // exists, not executable
  fs::path script_dir = tree.root / "cwd" / "python";
  write_service(script_dir / ".venv" / "bin" / "python", "exec /bin/sh \"$@\"\n");
  write_file(script_dir / "audio_service.py", kPrintsReady);
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  auto infos = s.infos();
  // The restart follows the first event directly: no process was created, so there is no event
  // with a pid in between.
  EXPECT_EQ(infos[1].state, "restarting");
  EXPECT_EQ(infos[1].pid, 0u);
  EXPECT_EQ(infos[1].last_error,
            "could not start the audio service: " + fs::canonical(tree.frozen()).string() + ": Permission denied");
  EXPECT_EQ(infos.back().mode, "script");
}

TEST(Supervisor, LargeLogIsRotatedOnceAtStart) {
  Tree tree;
  // One byte over the limit, the smallest size that is rotated.
  write_file(tree.log(), std::string(kLogRotateBytes + 1, 'a'));
  write_file(tree.log().parent_path() / "audio-service.1.log", "older");
  write_service(tree.frozen(), kPrintsReady);
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  // The ready state alone does not show that the line has reached the log, so the file is polled
  // before its size is checked.
  ASSERT_TRUE(wait_until([&] { return read_file(tree.log()).find("HALCYRA_READY") != std::string::npos; }));
  EXPECT_LT(fs::file_size(tree.log()), 1000u);
  EXPECT_EQ(fs::file_size(tree.log().parent_path() / "audio-service.1.log"), kLogRotateBytes + 1);
}

TEST(Supervisor, StopServiceKillsTheServiceAndNothingIsStartedAgain) {
  Tree tree;
  write_service(tree.frozen(), "echo started >> \"$(dirname \"$0\")/starts\"\n" + kPrintsReady);
  Supervised s(tree);
  s.start();
  ASSERT_TRUE(s.wait_for_state("ready"));
  pid_t pid = static_cast<pid_t>(s.service->snapshot().pid);

  // This call both sets the shutdown flag and ends the process. The flag is what stops the
  // supervisor from treating the kill as a crash and starting a new run.
  s.service->stop_service();
  EXPECT_TRUE(s.shutting_down.load());
  EXPECT_FALSE(process_alive(pid));  // killed and waited for before stop_service returned
  s.thread.join();                   // the supervisor ends on its own
  EXPECT_EQ(read_file(tree.frozen().parent_path() / "starts"), "started\n");
  EXPECT_EQ(s.count_state("restarting"), 0u);
}

TEST(Supervisor, ShutdownDuringAPauseStartsNothing) {
  Tree tree;
  write_service(tree.frozen(), "echo started >> \"$(dirname \"$0\")/starts\"\nexit 1\n");
  Supervised s(tree, 1);
  s.start();
  ASSERT_TRUE(wait_until([&] { return s.clock.pauses().size() == 1; }));
  // No process is running at this point, so the stop has to take effect through the flag: the
  // supervisor must leave its pause without starting a second run.
  s.service->stop_service();
  s.thread.join();
  EXPECT_EQ(read_file(tree.frozen().parent_path() / "starts"), "started\n");
}

TEST(RestartDelay, GrowsWithEndedRunsAndIsShortAfterALongRun) {
  struct Case {
    size_t ended;
    std::chrono::milliseconds run_time;
    int64_t expected_ms;
  };
  // The delay is 1000 ms doubled for each further ended run, up to 10000: four give 8000, and five
  // are capped instead of giving 16000. A run of exactly 60 s still counts as short; at 60001 ms
  // the delay is 300 whatever the number of ended runs.
  const Case cases[] = {
      {1, 0ms, 1000},  {2, 5s, 2000},  {3, 0ms, 4000},    {4, 0ms, 8000},  {5, 0ms, 10000},
      {7, 59s, 10000}, {1, 60s, 1000}, {1, 60001ms, 300}, {7, 3600s, 300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(restart_delay(c.ended, c.run_time).count(), c.expected_ms) << c.ended << " " << c.run_time.count();
}

TEST(DescribeExit, NamesTheCodeOrTheSignal) {
  // The first value says whether the process exited by itself; it decides if the code or the
  // signal number is reported.
  EXPECT_EQ(describe_exit({true, 3, 0}), "exit status: 3");
  EXPECT_EQ(describe_exit({false, 0, SIGKILL}), "signal: 9");
}

}  // namespace
}  // namespace sidecar::testing
