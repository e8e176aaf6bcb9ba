/*
 * Checks the path flags and the JSON record by themselves, then the run_diagnostics command with
 * the real exclusion and diagnostics modules installed on fake platform parts. The fixture builds
 * a fresh command table, paths and context at each install, and tests add the audio and hotkey
 * commands they need afterwards. Several tests break a source on purpose, by throwing, by leaving
 * it out or by blocking the event loop, and check the default that takes its place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "diagnostics/module.h"
#include "diagnostics/native_diagnostics.h"
#include "exclusion/module.h"
#include "platform/fake/fakes.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(PathFlags, FollowTheBytesOfTheExecutablePath) {
  struct Case {
    const char* path;
    bool non_ascii;
    bool spaces;
  };
  // The flags are independent of each other: "Ren\xC3\xA9 M" sets both, a tab sets neither, and
  // the no-break space C2 A0 counts as non-ASCII only.
  for (const Case& c :
       {Case{"/usr/lib/halcyra/HalcyraGlass", false, false}, Case{"/opt/Halcyra Glass/HalcyraGlass", false, true},
        Case{"/home/jos\xC3\xA9/bin/HalcyraGlass", true, false}, Case{"/home/Ren\xC3\xA9 M/HalcyraGlass", true, true},
        Case{"/opt/tab\there/HalcyraGlass", false, false},
        Case{"/opt/no\xC2\xA0"
             "break/HalcyraGlass",
             true, false},  // U+00A0 is not a space
        Case{"", false, false}}) {
    diagnostics::PathFlags flags = diagnostics::path_flags(c.path);
    EXPECT_EQ(flags.text, c.path);
    EXPECT_EQ(flags.has_non_ascii, c.non_ascii) << c.path;
    EXPECT_EQ(flags.has_spaces, c.spaces) << c.path;
  }
}

// The byte 0xFF can never occur in UTF-8. It is replaced by the three bytes EF BF BD, each at
// least 128, so the path is still flagged.
TEST(PathFlags, InvalidBytesBecomeReplacementCharacters) {
  diagnostics::PathFlags flags = diagnostics::path_flags("/opt/\xff/HalcyraGlass");
  EXPECT_EQ(flags.text, "/opt/\xEF\xBF\xBD/HalcyraGlass");
  EXPECT_TRUE(flags.has_non_ascii);
  EXPECT_FALSE(flags.has_spaces);
}

TEST(NativeDiagnosticsRecord, MembersAppearInTheRecordOrder) {
  std::vector<std::string> keys;
  // Kept as ordered_json, since plain json sorts its keys and would hide a wrong order.
  const nlohmann::ordered_json record = diagnostics::to_json(diagnostics::NativeDiagnostics{});
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform",
                                            "app_version",
                                            "os_build",
                                            "os_ubr",
                                            "os_display_version",
                                            "os_product",
                                            "webview2_version",
                                            "is_admin",
                                            "exe_path",
                                            "path_has_non_ascii",
                                            "path_has_spaces",
                                            "mic_privacy_global",
                                            "mic_privacy_user",
                                            "mic_privacy_desktop_apps",
                                            "remote_session",
                                            "scale_factor",
                                            "service",
                                            "capture",
                                            "hotkeys",
                                            "single_instance_conflict"}));
}

// SetUp installs once with the temporary folder, and a test that needs another folder or engine
// calls install again. The members are destroyed from the last to the first, so their order is
// part of the fixture.
class DiagnosticsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folder. remove_all in TearDown accepts a folder that was never created.
    root = std::filesystem::temp_directory_path() / ("halcyra-diagnostics-" + std::to_string(::getpid()) + "-" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    install(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Can be called more than once in a test. The old command table goes first, as its handlers
  // refer to the old context and paths. Without an engine function, the diagnostics module falls
  // back to the version in the shell context.
  void install(const std::filesystem::path& exe_folder, std::function<std::string()> engine = {}) {
    commands = std::make_unique<bridge::CommandTable>();
    steps = {};
    paths = std::make_unique<fake::Paths>(exe_folder);
    context = std::make_unique<app::ShellContext>(app::ShellContext{loop, windows, emitter, *paths, opener});
    app::ModuleContext module{*context,
                              *commands,
                              steps,
                              hooks,
                              {.signin_active = {}, .shutdown_and_exit = {}, .web_engine_version = std::move(engine)}};
    exclusion::install(module);
    // Kept by the fixture as a shared owner of the component that the report also asks for.
    capture = exclusion::installed();
    diagnostics::install(module);
  }
  // Calls the handler on the test's own thread, not through any dispatcher. The result is
  // converted to plain json, which sorts object keys, so tests about order must call the handler
  // themselves.
  json run() {
    const bridge::Command* command = commands->find("run_diagnostics");
    EXPECT_NE(command, nullptr);
    EXPECT_EQ(command->kind, bridge::Kind::async);
    return command->handler(json::object());
  }

  std::filesystem::path root;
  fake::WindowRegistry windows;
  fake::Window window;
  fake::Emitter emitter;
  fake::Opener opener;
  std::unique_ptr<fake::Paths> paths;
  // After what queued tasks use, so tasks still queued at the end find it alive.
  fake::EventLoop loop;
  std::unique_ptr<app::ShellContext> context;
  std::unique_ptr<bridge::CommandTable> commands;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  std::shared_ptr<exclusion::CaptureExclusion> capture;
};

TEST_F(DiagnosticsTest, ReportsThisShellWithConstantsForOtherSystems) {
  windows.windows["main"] = &window;
  window.scale = 2.0;
  install("/opt/Halcyra Glass", [] { return std::string("2.50.6"); });
  // Added after the diagnostics module was installed: the report looks commands up by name at each
  // run, so the order of registration does not matter.
  commands->add("audio_service_info", bridge::Kind::sync, [](const json&) { return json{{"state", "running"}}; });
  commands->add("get_hotkey_report", bridge::Kind::sync, [](const json&) {
    return json::array({json{{"action", "assist"}}});
  });

  json report = run();
  // The expected record comes from the exclusion component itself, so this test fixes where the
  // record appears and not what is in it.
  json capture_record = exclusion::to_json(exclusion::status_for(false));
  EXPECT_EQ(report, json({{"platform", "macos"},
                          {"app_version", "1.2.11"},
                          {"os_build", 0},
                          {"os_ubr", 0},
                          {"os_display_version", ""},
                          {"os_product", "macos"},
                          {"webview2_version", "2.50.6"},
                          {"is_admin", false},
                          {"exe_path", "/opt/Halcyra Glass/HalcyraGlass"},
                          {"path_has_non_ascii", false},
                          {"path_has_spaces", true},
                          {"mic_privacy_global", ""},
                          {"mic_privacy_user", ""},
                          {"mic_privacy_desktop_apps", ""},
                          {"remote_session", false},
                          {"scale_factor", 2.0},
                          {"service", {{"state", "running"}}},
                          {"capture", capture_record},
                          {"hotkeys", json::array({json{{"action", "assist"}}})},
                          {"single_instance_conflict", false}}));
}

// The page reads the nested records member by member: compared as text, since
// parsed values compare equal in any order.
TEST_F(DiagnosticsTest, NestedRecordsKeepTheOrderTheirCommandsAnswerIn) {
  install(root);
  // The keys are deliberately not in alphabetical order: sorting would put http_port before state,
  // and error_code before registered in the hotkey entry below.
  const bridge::Json service =
      bridge::Json::parse(R"({"state":"running","ws_port":41001,"http_port":41000,"token":"t"})");
  commands->add("audio_service_info", bridge::Kind::sync, [service](const bridge::Json&) { return service; });
  const bridge::Json hotkeys =
      bridge::Json::parse(R"([{"action":"assist","combo":"Ctrl+Alt+Enter","registered":true,"error_code":0}])");
  commands->add("get_hotkey_report", bridge::Kind::sync, [hotkeys](const bridge::Json&) { return hotkeys; });

  // Bypasses run(), whose conversion would sort the keys before they could be compared.
  const bridge::Json report = commands->find("run_diagnostics")->handler(bridge::Json::object());
  EXPECT_EQ(report["service"].dump(), service.dump());
  EXPECT_EQ(report["hotkeys"].dump(), hotkeys.dump());
  EXPECT_EQ(report["capture"].dump(), exclusion::to_json(exclusion::status_for(false)).dump());
}

TEST_F(DiagnosticsTest, PathFlagsComeFromTheRealExecutablePath) {
  struct Case {
    const char* folder;
    bool non_ascii;
    bool spaces;
  };
  for (const Case& c : {Case{"/opt/with space", false, true}, Case{"/home/caf\xC3\xA9", true, false},
                        Case{"/opt/with\ttab", false, false}}) {
    install(c.folder);
    json report = run();
    EXPECT_EQ(report["exe_path"], std::string(c.folder) + "/HalcyraGlass");
    EXPECT_EQ(report["path_has_non_ascii"], c.non_ascii) << c.folder;
    EXPECT_EQ(report["path_has_spaces"], c.spaces) << c.folder;
  }
  // The path lookup now fails, which must leave an empty path and clear flags instead of ending
  // the report.
  paths->unavailable = true;
  json report = run();
  EXPECT_EQ(report["exe_path"], "");
  EXPECT_EQ(report["path_has_spaces"], false);
}

TEST_F(DiagnosticsTest, ScaleFactorIsOneWhenTheWindowIsMissingOrUnreadable) {
  // No window is registered yet, so this is the missing-window case.
  EXPECT_EQ(run()["scale_factor"], 1.0);
  windows.windows["main"] = &window;
  window.scale = 1.5;
  EXPECT_EQ(run()["scale_factor"], 1.5);
  // The scale is still set to 1.5, so an answer of 1.0 can only be the fallback for a failed read.
  window.fail = {"scale_factor"};
  EXPECT_EQ(run()["scale_factor"], 1.0);
}

TEST_F(DiagnosticsTest, MissingOrFailingSourcesFallBackWithoutFailing) {
  // Three sources fail in different ways: the engine function throws, audio_service_info is not
  // registered at all, and the hotkey command throws. The lambda states its return type because a
  // body that only throws would be deduced as void.
  install(root, []() -> std::string { throw std::runtime_error("no engine"); });
  commands->add("get_hotkey_report", bridge::Kind::sync, [](const json&) -> json { throw std::runtime_error("x"); });
  json report = run();
  EXPECT_EQ(report["webview2_version"], "");
  EXPECT_EQ(report["service"], nullptr);
  EXPECT_EQ(report["hotkeys"], json::array());
}

TEST_F(DiagnosticsTest, BlockedLoopStillReportsWithTheLastKnownCaptureStatus) {
  windows.windows["main"] = &window;
  window.scale = 2.0;
  // Runs while the loop is still free, so this answer becomes the last known record that the
  // report has to repeat.
  json enabled = commands->find("set_capture_exclusion")->handler({{"enabled", true}});
  ASSERT_EQ(enabled["requested"], true);

  std::promise<void> release;
  // A shared_future can be copied, so the task can hold it by value.
  std::shared_future<void> released = release.get_future().share();
  // Occupies the loop until release is set. The limit of 10 seconds lets the loop go on even if
  // the test stops early.
  loop.post([released] { released.wait_for(10s); });
  // Runs on a second thread so that this one can measure how long the report takes.
  auto report = std::async(std::launch::async, [&] { return run(); });
  // The report gives up on the loop after kLoopWait, 3 seconds, so 8 is ample. A report that
  // waited for the loop would need about 10 and fail here.
  ASSERT_EQ(report.wait_for(8s), std::future_status::ready) << "the report must not wait for the loop";
  json value = report.get();
  // The loop is freed only after the report was taken, so no value in it can come from the loop.
  // The report's own task is still queued and may run from now on, which is why it must not depend
  // on the finished call.
  release.set_value();

  EXPECT_EQ(value["capture"], enabled);
  EXPECT_EQ(value["remote_session"], false);
  // The window's scale is 2.0, so 1.0 shows that the window was not read from the wrong thread.
  EXPECT_EQ(value["scale_factor"], 1.0);
}

TEST_F(DiagnosticsTest, ReportComputesAFreshCaptureRecordWhenTheLoopAnswers) {
  // Nothing was applied yet: the report's own computation is the first record
  // and is announced like any other.
  json report = run();
  EXPECT_EQ(report["capture"]["mode"], "none");
  EXPECT_EQ(report["capture"]["opacity_percent"], 100);
  EXPECT_EQ(emitter.named("halcyra:capture-status").size(), 1u);
}

}  // namespace
