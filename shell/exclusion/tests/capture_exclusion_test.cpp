/*
 * Drives the capture-exclusion module through its commands, start steps and window-event
 * functions, using fake platform objects and a temporary data folder. The fixture installs a
 * component; a typical test then runs the start steps, calls commands and compares the answers,
 * the emitted events and the saved file. Calling start() again models a restart over the same
 * folder. The verifier tests wait in real time and read thread names from /proc, so they need
 * Linux.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/window_events.h"
#include "bridge/args.h"
#include "exclusion/module.h"
#include "platform/fake/fakes.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Counts the tasks handed to the loop, so a re-application that changes
// nothing (and therefore emits nothing) is still visible.
class CountingLoop : public platform::EventLoop {
 public:
  // Counts before forwarding, so a post the inner loop refuses is counted as well. The counter is
  // atomic because the verifier thread posts while the test thread reads it.
  bool post(std::function<void()> task) override {
    ++posts;
    return inner.post(std::move(task));
  }
  bool on_loop_thread() const override { return inner.on_loop_thread(); }
  // An empty task used as a barrier: the tests rely on tasks posted earlier having run by the time
  // it returns.
  void drain() {
    inner.run_and_wait([] {});
  }
  fake::EventLoop inner;
  std::atomic<int> posts{0};
};

class CaptureExclusionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders. A parameterised test's name contains a slash, which makes a nested folder, hence
    // create_directories below.
    root = std::filesystem::temp_directory_path() / ("halcyra-exclusion-" + std::to_string(::getpid()) + "-" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    paths = std::make_unique<fake::Paths>(root);
    windows.windows["main"] = &window;
    start();
  }
  void TearDown() override {
    component.reset();
    commands.reset();
    std::filesystem::remove_all(root);
  }

  // A fresh process: new component, same data folder.
  void start() {
    component.reset();
    commands = std::make_unique<bridge::CommandTable>();
    // The old steps and command handlers share ownership of the previous component. With both
    // replaced and the fixture's own pointer reset, it can be destroyed before the new one is
    // installed.
    steps = {};
    context = std::make_unique<app::ShellContext>(app::ShellContext{loop, windows, emitter, *paths, opener});
    app::ModuleContext module{*context, *commands, steps, hooks};
    exclusion::install(module);
    component = exclusion::installed();
  }
  // The start-up steps in the order the start sequence runs them.
  void run_start_steps() {
    // apply_all_on_main belongs on the loop thread, so the steps run there. Loading comes first;
    // otherwise the first record would be computed from the default false instead of the saved
    // request.
    loop.inner.run_and_wait([&] {
      steps.load_capture_preference();
      steps.apply_capture_exclusion();
    });
  }
  // Runs the handler on the calling test thread, not on the loop, so the component posts its work
  // to the loop and waits for the answer.
  json call(const std::string& name, const json& args = json::object()) {
    const bridge::Command* command = commands->find(name);
    EXPECT_NE(command, nullptr) << name;
    EXPECT_EQ(command->kind, bridge::Kind::async) << name;
    return command->handler(args);
  }
  std::vector<fake::EmittedEvent> status_events() const { return emitter.named("halcyra:capture-status"); }
  // Has to write to the same place the component reads: the "data" folder under root and the name
  // in kPreferenceFile.
  void write_capture_json(const std::string& text) {
    std::filesystem::create_directories(root / "data");
    std::ofstream(root / "data" / "capture.json") << text;
  }
  std::string read_capture_json() {
    std::ifstream in(root / "data" / "capture.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path root;
  fake::WindowRegistry windows;
  fake::Window window;
  fake::Emitter emitter;
  std::unique_ptr<fake::Paths> paths;
  fake::Opener opener;
  // After what queued tasks use, so tasks still queued at the end find it alive.
  CountingLoop loop;
  std::unique_ptr<app::ShellContext> context;
  std::unique_ptr<bridge::CommandTable> commands;
  // The steps still own the component after TearDown. Being declared after loop, emitter and
  // paths, they are destroyed before them, so a running verifier is stopped while the objects it
  // uses still exist.
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  std::shared_ptr<exclusion::CaptureExclusion> component;
};

// Spelled out instead of taken from kUnsupportedWarning, so a change to the wording shows up as a
// failing test.
const char* const kWarning =
    "macOS does not guarantee window exclusion from screen sharing. This window may be visible in recordings. "
    "Screen Vision excludes HalcyraAI from its own screenshots.";

TEST(CaptureStatusRecord, MembersAppearInTheRecordOrder) {
  exclusion::CaptureStatus status = exclusion::status_for(true);
  // status_for leaves windows empty, so one is added by hand to cover the member order of a window
  // as well.
  status.windows.push_back({"main", 17, true, ""});
  EXPECT_EQ(exclusion::to_json(status).dump(),
            std::string(R"({"requested":true,"applied":false,"mode":"unsupported","supported":false,"os_build":0,)") +
                R"("remote_session":false,"windows":[{"label":"main","affinity":17,"ok":true,"error":""}],)" +
                R"("warning":")" + kWarning + R"(","opacity_percent":100,"opacity_reverted":false})");
}

// The difference lies in two members: mode is "" against "none", and opacity_percent is 0 against
// 100.
TEST(CaptureStatusRecord, StartsAllEmptySoTheFirstComputedRecordDiffers) {
  exclusion::CaptureStatus empty;
  EXPECT_EQ(exclusion::to_json(empty).dump(),
            R"({"requested":false,"applied":false,"mode":"","supported":false,"os_build":0,"remote_session":false,)"
            R"("windows":[],"warning":"","opacity_percent":0,"opacity_reverted":false})");
  EXPECT_FALSE(empty == exclusion::status_for(false));
}

// Compared as text: the page reads the record member by member.
TEST_F(CaptureExclusionTest, TheEventCarriesTheRecordInItsMemberOrder) {
  run_start_steps();
  ASSERT_EQ(status_events().size(), 1u);
  EXPECT_EQ(status_events()[0].payload.dump(), exclusion::to_json(exclusion::status_for(false)).dump());
}

TEST_F(CaptureExclusionTest, FreshInstallationReportsNotRequested) {
  run_start_steps();
  json status = call("get_capture_status");
  // Converting to plain json drops the member order, so this compares content only; the order has
  // its own tests.
  EXPECT_EQ(status, json(exclusion::to_json(exclusion::status_for(false))));
  EXPECT_EQ(status["requested"], false);
  EXPECT_EQ(status["mode"], "none");
  EXPECT_EQ(status["warning"], "");
  EXPECT_EQ(status["opacity_percent"], 100);
  EXPECT_EQ(status["windows"], json::array());
  // Start-up announced the first record; asking again changed nothing.
  ASSERT_EQ(status_events().size(), 1u);
  EXPECT_EQ(json(status_events()[0].payload), status);
}

// Expected events: one at start-up, one for the first enable, none for the second because its
// record equals the last, and one for switching off, which makes three.
TEST_F(CaptureExclusionTest, EnablingTwiceAnswersTheSameRecordAndAnnouncesOnce) {
  run_start_steps();
  json first = call("set_capture_exclusion", {{"enabled", true}});
  EXPECT_EQ(first["requested"], true);
  EXPECT_EQ(first["applied"], false);
  EXPECT_EQ(first["supported"], false);
  EXPECT_EQ(first["mode"], "unsupported");
  EXPECT_EQ(first["warning"], kWarning);
  EXPECT_EQ(read_capture_json(), R"({"invisible":true})");

  json second = call("set_capture_exclusion", {{"enabled", true}});
  EXPECT_EQ(second, first);

  auto events = status_events();
  ASSERT_EQ(events.size(), 2u);  // start-up, then the one change
  EXPECT_EQ(json(events[1].payload), first);

  json off = call("set_capture_exclusion", {{"enabled", false}});
  EXPECT_EQ(off["mode"], "none");
  EXPECT_EQ(read_capture_json(), R"({"invisible":false})");
  EXPECT_EQ(status_events().size(), 3u);
}

TEST_F(CaptureExclusionTest, RestartKeepsInvisibleModeRequested) {
  run_start_steps();
  call("set_capture_exclusion", {{"enabled", true}});

  start();
  // Installing alone does not read the file; the new component says false until the load step has
  // run.
  EXPECT_FALSE(component->requested());
  run_start_steps();
  EXPECT_TRUE(component->requested());
  EXPECT_EQ(call("get_capture_status")["mode"], "unsupported");
}

struct SavedFileCase {
  const char* name;
  std::string content;
  bool folder_instead_of_file;
  bool requested;
  friend void PrintTo(const SavedFileCase& c, std::ostream* os) { *os << c.name; }
};

class SavedFile : public CaptureExclusionTest, public testing::WithParamInterface<SavedFileCase> {};

TEST_P(SavedFile, OnlyAJsonTrueUnderInvisibleRestoresInvisibleMode) {
  if (GetParam().folder_instead_of_file) {
    // A folder at the file's path is not a regular file, so read_preference gives false without
    // opening it.
    std::filesystem::create_directories(root / "data" / "capture.json");
  } else {
    write_capture_json(GetParam().content);
  }
  run_start_steps();
  json status = call("get_capture_status");
  EXPECT_EQ(status["requested"], GetParam().requested);
  EXPECT_EQ(status["mode"], GetParam().requested ? "unsupported" : "none");
}

// Only the first case passes all of parse_preference's checks. The string fails is_boolean, the
// array fails is_object although it holds a matching object, and the garbage does not parse.
INSTANTIATE_TEST_SUITE_P(Cases, SavedFile,
                         testing::Values(SavedFileCase{"json_true", R"({"invisible":true})", false, true},
                                         SavedFileCase{"string_true", R"({"invisible":"true"})", false, false},
                                         SavedFileCase{"array", R"([{"invisible":true}])", false, false},
                                         SavedFileCase{"garbage", "\x01garbage{", false, false},
                                         SavedFileCase{"unreadable", "", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Saving is best effort and the flag is set before it, so the answers follow the request both
// times. The three events are start-up, on and off.
TEST_F(CaptureExclusionTest, PersistFailureStillChangesTheRequestForThisRun) {
  run_start_steps();
  // The data folder's place is taken by a file, so nothing can be saved.
  std::ofstream(root / "data") << "blocker";
  EXPECT_EQ(call("set_capture_exclusion", {{"enabled", true}})["requested"], true);
  paths->unavailable = true;
  EXPECT_EQ(call("set_capture_exclusion", {{"enabled", false}})["requested"], false);
  EXPECT_EQ(status_events().size(), 3u);
}

TEST_F(CaptureExclusionTest, OpacityAnswersTheCurrentRecordForEveryPercent) {
  run_start_steps();
  json enabled = call("set_capture_exclusion", {{"enabled", true}});
  size_t events_before = status_events().size();
  // The argument is checked as an 8-bit number, not as a percentage, so 101 to 255 are accepted
  // too. The answers stay equal to the record from enabling, so no event follows.
  for (int percent : {0, 1, 50, 99, 100, 101, 200, 254, 255}) {
    json status = call("set_window_opacity", {{"percent", percent}});
    EXPECT_EQ(status["opacity_percent"], 100) << percent;
    EXPECT_EQ(status, enabled) << percent;
  }
  EXPECT_EQ(status_events().size(), events_before);
}

TEST_F(CaptureExclusionTest, IllTypedArgumentsAreRefusedByName) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  };
  // 256 and -1 lie just outside the 8-bit range and 2.5 is not a whole number. The remaining cases
  // give a string for a boolean or leave the key out.
  for (const Case& c : {Case{"set_window_opacity", {{"percent", 256}}, "percent"},
                        Case{"set_window_opacity", {{"percent", -1}}, "percent"},
                        Case{"set_window_opacity", {{"percent", 2.5}}, "percent"},
                        Case{"set_window_opacity", json::object(), "percent"},
                        Case{"set_capture_exclusion", {{"enabled", "true"}}, "enabled"},
                        Case{"set_capture_exclusion", json::object(), "enabled"}}) {
    try {
      call(c.command, c.args);
      // Reached only if the command returns normally. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.command << " accepted " << c.args.dump();
    } catch (const bridge::ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.command), std::string::npos) << e.what();
    }
  }
  // The handler parses its argument before calling set_requested, so a refused call leaves the
  // flag as it was.
  EXPECT_FALSE(component->requested());
}

TEST_F(CaptureExclusionTest, WindowMovesReapplyOnlyWhileRequestedAndAnnounceNothing) {
  run_start_steps();
  // Hides the fixture's member of the same name. These functions find the component through
  // installed(), so they act on the one the commands use.
  app::WindowEventHooks hooks{exclusion::requested, exclusion::reapply, [] {}};

  int posts = loop.posts;
  app::on_window_event("main", app::WindowEvent::moved, emitter, hooks);
  loop.drain();
  EXPECT_EQ(loop.posts, posts) << "nothing should be scheduled while not requested";

  call("set_capture_exclusion", {{"enabled", true}});
  size_t events = status_events().size();
  // Read again here because set_capture_exclusion itself posted a task to the loop.
  posts = loop.posts;
  for (auto event : {app::WindowEvent::moved, app::WindowEvent::resized, app::WindowEvent::scale_factor_changed,
                     app::WindowEvent::theme_changed, app::WindowEvent::moved}) {
    app::on_window_event("main", event, emitter, hooks);
  }
  loop.drain();
  // Five window events give five posted tasks. Each recomputes a record equal to the last one, so
  // the number of announcements stays the same.
  EXPECT_EQ(loop.posts, posts + 5);
  EXPECT_EQ(status_events().size(), events);
}

TEST_F(CaptureExclusionTest, BlockedLoopAnswersTheLastRecordAndTheChangeFollowsLater) {
  run_start_steps();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Occupies the loop for longer than the 3 s of kMainThreadWait, so the call below runs into its
  // timeout. The 10 s limit lets the loop go on even if the test ends before releasing it.
  loop.post([released] { released.wait_for(10s); });

  json answer = call("set_capture_exclusion", {{"enabled", true}});
  // The answer is the start-up record, while the flag already holds the new request: set_requested
  // stores the flag before it waits for the loop.
  EXPECT_EQ(answer, json(exclusion::to_json(exclusion::status_for(false))));
  EXPECT_TRUE(component->requested());

  // The timed-out task is still queued and shares ownership of the component and the promise. Once
  // released it runs, stores the new record and emits the second event.
  release.set_value();
  loop.drain();
  auto events = status_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload["requested"], true);
  EXPECT_EQ(call("get_capture_status")["requested"], true);
}

TEST_F(CaptureExclusionTest, LoopThatTakesNoTasksAnswersTheLastRecord) {
  run_start_steps();
  // With the post refused, the component answers the last record without waiting. The preference
  // was saved before that, so the file already says true while no new event appears.
  loop.inner.accepting = false;
  json answer = call("set_capture_exclusion", {{"enabled", true}});
  EXPECT_EQ(answer["requested"], false);
  EXPECT_EQ(status_events().size(), 1u);
  EXPECT_EQ(read_capture_json(), R"({"invisible":true})");
}

// Looks through the names the kernel lists for this process's threads. getline drops the trailing
// newline, and a thread that ends during the scan leaves an empty line that matches nothing.
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) return true;
  }
  return false;
}

// Polls every 20 ms until the limit. The last check after the deadline catches a condition that
// became true during the final sleep.
template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

TEST_F(CaptureExclusionTest, VerifierRecomputesWhileRequestedWithoutRepeatingTheEvent) {
  // Written before the start steps so that the request is restored from the file; the single
  // start-up event then already carries the requested record.
  write_capture_json(R"({"invisible":true})");
  run_start_steps();
  ASSERT_EQ(status_events().size(), 1u);
  // Taken before the verifier starts, so a higher count later comes from its re-application.
  int posts = loop.posts;
  loop.inner.run_and_wait([&] { steps.start_capture_verifier(); });
  // The kernel keeps the first 15 bytes of a thread's name.
  ASSERT_TRUE(eventually([&] { return thread_named("capture-verifie"); }, 2s));
  // Two periods of the verifier: at least one re-application, no new event.
  ASSERT_TRUE(eventually([&] { return loop.posts > posts; }, 5s));
  loop.drain();
  EXPECT_EQ(status_events().size(), 1u);
}

TEST_F(CaptureExclusionTest, VerifierLeavesTheRecordAloneWhileNotRequested) {
  run_start_steps();
  int posts = loop.posts;
  loop.inner.run_and_wait([&] { steps.start_capture_verifier(); });
  // Longer than one 2000 ms verifier period, so the thread has time to wake once, find the flag
  // false and post nothing.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(loop.posts, posts);
}

}  // namespace
