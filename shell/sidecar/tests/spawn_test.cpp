/*
 * Starts real child processes through spawn_once and checks what they receive, what is logged and
 * which error text a failed start gives. The children are small programs that write what they see
 * into their working directory, where the test reads it back after waiting for them. Standard
 * output reaches the log through a separate reader, so a test that looks at the log also waits for
 * active_readers to drop to 0. The last test checks the random token on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "harness.h"
#include "sidecar/spawn.h"
#include "sidecar/token.h"

namespace sidecar::testing {
namespace {

class SpawnOnce : public ::testing::Test {
 protected:
  // paths is built from tree.root, which works because tree is declared first. The log folder is
  // created here so that the child's stderr can be opened on the log file.
  SpawnOnce() : paths(tree.root), service(std::make_shared<Service>(emitter, clock, Flags{shutting_down, restart})) {
    fs::create_directories(tree.log().parent_path());
  }
  ~SpawnOnce() override {
    // Members are destroyed after this body, so a reader still logging would otherwise outlive the
    // tree it writes into. The wait is limited to 5 s, so a stuck reader cannot hang the run.
    wait_until([&] { return service->active_readers.load() == 0; }, 5s);
  }

  SpawnRequest request(const fs::path& program) {
    // Each call takes a new generation, which makes the latest request the current one. The
    // working directory is the program's own folder, so relative names in the scripts land beside
    // the program.
    return {Launch{program, {"--flag"}, program.parent_path(), "frozen"}, std::string(48, 'a'),
            tree.ready_file(kShellPid), tree.log(), service->next_generation()};
  }

  Tree tree;
  std::atomic<bool> shutting_down{false}, restart{false};
  FakeClock clock{1};
  fake::Emitter emitter;
  fake::Paths paths;
  std::shared_ptr<Service> service;
};

// Every entry in /proc environ ends with a NUL, so "A=1\0B=2\0" gives {A=1, B=2}. Text after the
// last NUL would be dropped, and the set ignores the order of the entries.
std::set<std::string> split_environ(const std::string& raw) {
  std::set<std::string> out;
  size_t start = 0;
  for (size_t nul; (nul = raw.find('\0', start)) != std::string::npos; start = nul + 1)
    out.insert(raw.substr(start, nul - start));
  return out;
}

TEST_F(SpawnOnce, ChildSeesExactlyTheServiceEnvironmentAndItsStreams) {
  fs::path program = tree.root / "svc" / "audio_service";
  // /proc/$$/environ shows the environment handed over at exec, without what the shell itself sets
  // later.
  write_service(program,
                "cat /proc/$$/environ > environ\n"
                "readlink /proc/$$/fd/0 > stdin\n"
                "printf '%s\\n' \"$@\" > args\n"
                "echo on-stderr >&2\n"
                "echo on-stdout\n");
  // Mixes variables that must pass through, PATH and KEEP, with Python settings that must vanish
  // and two that must be replaced: the port 9999 becomes 0 and latin-1 becomes utf-8.
  SpawnSettings settings{paths,
                         {"PATH=/usr/bin:/bin", "KEEP=me", "PYTHONHOME=/evil", "PYTHONPATH=/evil",
                          "PYTHONSTARTUP=/evil/start.py", "HALCYRA_WS_PORT=9999", "PYTHONIOENCODING=latin-1"},
                         kShellPid};
  fs::path ready = tree.ready_file(kShellPid);
  write_file(ready, "left over");
  pid_t announced = 0;
  common::Child child = spawn_once(request(program), settings, service, [&](pid_t pid) { announced = pid; });
  EXPECT_EQ(announced, child.pid());
  EXPECT_FALSE(fs::exists(ready));  // removed before the start
  EXPECT_TRUE(child.wait().success());

  std::set<std::string> expected = {
      "PATH=/usr/bin:/bin",
      "KEEP=me",
      "HALCYRA_MAC_CAPTURE_HELPER=" + fs::absolute(tree.helper()).string(),
      "HALCYRA_HTTP_PORT=0",
      "HALCYRA_WS_PORT=0",
      "HALCYRA_SERVICE_TOKEN=" + std::string(48, 'a'),
      "HALCYRA_PARENT_PID=4242",
      "HALCYRA_READY_FILE=" + ready.string(),
      "HALCYRA_MANAGED=1",
      "PYTHONUTF8=1",
      "PYTHONUNBUFFERED=1",
      "PYTHONNOUSERSITE=1",
      "PYTHONIOENCODING=utf-8",
  };
  fs::path dir = program.parent_path();  // the launch's working directory
  // Comparing whole sets also catches a variable that leaks in, not just one that is missing.
  EXPECT_EQ(split_environ(read_file(dir / "environ")), expected);
  EXPECT_EQ(read_file(dir / "stdin"), "/dev/null\n");
  EXPECT_EQ(read_file(dir / "args"), "--flag\n");
  // The child's exit does not mean its output has been logged; the reader may still be draining
  // the pipe.
  ASSERT_TRUE(wait_until([&] { return service->active_readers.load() == 0; }));
  std::string log = read_file(tree.log());
  EXPECT_NE(log.find("on-stderr\n"), std::string::npos);
  EXPECT_NE(log.find("on-stdout\n"), std::string::npos);
}

TEST_F(SpawnOnce, MissingHelperFailsWithoutStartingAProcess) {
  fs::remove(tree.helper());
  fs::path program = tree.root / "svc" / "audio_service";
  write_service(program, "touch ran\n");
  try {
    spawn_once(request(program), SpawnSettings{paths, test_environment(), kShellPid}, service, nullptr);
    FAIL() << "expected a failure";
  } catch (const SpawnError& e) {
    EXPECT_STREQ(e.what(),
                 "could not start the audio service: The macOS capture helper is missing. Reinstall HalcyraAI.");
  }
  // Gives a wrongly started program time to leave its mark before its absence is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(program.parent_path() / "ran"));
}

TEST_F(SpawnOnce, ProgramThatCannotBeStartedNamesItAndTheSystemError) {
  struct Case {
    fs::path program;
    std::string system_text;
  };
  fs::path not_executable = tree.root / "svc" / "plain";
  write_file(not_executable, "data");
  // Both programs are in a folder that exists, so the second error is about the program and not
  // about the working directory.
  const Case cases[] = {
      {not_executable, "Permission denied"},
      {tree.root / "svc" / "absent", "No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      spawn_once(request(c.program), SpawnSettings{paths, test_environment(), kShellPid}, service, nullptr);
      ADD_FAILURE() << c.program;
    } catch (const SpawnError& e) {
      EXPECT_EQ(std::string(e.what()),
                "could not start the audio service: " + c.program.string() + ": " + c.system_text);
    }
  }
}

TEST_F(SpawnOnce, BareInterpreterNameIsLookedUpInPath) {
  fs::path script = tree.root / "py" / "audio_service.py";
  write_file(script, "");
  // "true" has no slash, so it must be found through PATH. Its parent path is empty, which is why
  // the working directory is set by hand below. It ignores its arguments, so an empty script is
  // enough.
  SpawnRequest r = request("true");
  r.launch.args = {script.string()};
  r.launch.cwd = script.parent_path();
  common::Child child = spawn_once(r, SpawnSettings{paths, test_environment(), kShellPid}, service, nullptr);
  EXPECT_TRUE(child.wait().success());
}

TEST_F(SpawnOnce, StderrGoesToTheNullDeviceWhenTheLogCannotBeOpened) {
  fs::path program = tree.root / "svc" / "audio_service";
  write_service(program, "readlink /proc/$$/fd/2 > stderr\necho fine\n");
  SpawnRequest r = request(program);
  // The parent folder does not exist, so opening the log fails; the service must start all the
  // same.
  r.log_path = tree.root / "no-such-folder" / "audio-service.log";
  common::Child child = spawn_once(r, SpawnSettings{paths, test_environment(), kShellPid}, service, nullptr);
  EXPECT_TRUE(child.wait().success());
  EXPECT_EQ(read_file(program.parent_path() / "stderr"), "/dev/null\n");
}

TEST(RandomToken, IsFortyEightLowercaseHexDigitsAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string token = random_token();
    ASSERT_EQ(token.size(), 48u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << token;
    seen.insert(token);
  }
  // A repeated token would collapse in the set and leave fewer than 20.
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace sidecar::testing
