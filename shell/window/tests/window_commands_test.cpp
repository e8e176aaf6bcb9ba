/*
 * Runs the window commands by name through the real dispatcher, with fakes in place of the window,
 * the opener, the paths and the event loop. The fixture installs the commands into a table, and
 * each test sets up the fakes, sends a command, then checks the reply together with what the fakes
 * recorded. The address rules are also tested directly, without a fixture. The sign-in flag is
 * global to the process, so it is reset around each fixture test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "bridge/dispatcher.h"
#include "platform/fake/fakes.h"
#include "window/allow_lists.h"
#include "window/commands.h"

namespace {

using bridge::Json;

struct UrlCase {
  const char* url;
  bool allowed;
};

class ExternalAddress : public testing::TestWithParam<UrlCase> {};

TEST_P(ExternalAddress, OnlySecureOrThisMachine) {
  EXPECT_EQ(window::external_address_allowed(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalAddress,
    testing::Values(
        UrlCase{"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
        UrlCase{"http://127.0.0.1:53122/callback", true}, UrlCase{"http://127.0.0.1", true},
        UrlCase{"http://localhost:8080/", true}, UrlCase{"http://localhost/x", true},
        UrlCase{"http://localhost?x", true}, UrlCase{"http://127.0.0.1#frag", true},
        UrlCase{"http://127.0.0.1.example.net/", false}, UrlCase{"http://localhost.example.net/", false},
        UrlCase{"http://127.0.0.10/", false}, UrlCase{"http://localhostile.net", false},
        UrlCase{"http://example.com/", false}, UrlCase{"HTTPS://example.com/", false},
        UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false}, UrlCase{"", false},
        UrlCase{"camera", false}, UrlCase{" https://x", false},
        // A user part makes the host whatever follows the "@".
        UrlCase{"http://localhost:80@evil.example/", false}, UrlCase{"http://127.0.0.1@evil.example/callback", false},
        UrlCase{"http://localhost@evil.example", false}, UrlCase{"http://user:pw@localhost/", false},
        UrlCase{"https://accounts.google.com@evil.example/", false}, UrlCase{"http://localhost\\@evil.example/", false},
        UrlCase{"http://localhost:/", false}, UrlCase{"http://localhost:80x/", false}, UrlCase{"http://:80/", false},
        UrlCase{"https:///path", false}, UrlCase{"https://", false}, UrlCase{"https://[::1]/", true},
        UrlCase{"https://a.example/x y", false}, UrlCase{"https://a.example/\n", false},
        UrlCase{"mailto:support@halcyra.example", true}, UrlCase{"mailto:support@halcyra.example?subject=Help", true},
        UrlCase{"mailto:", false}, UrlCase{"mailto:?subject=x", false}, UrlCase{"mailto:nobody", false},
        UrlCase{"mailto:a@b.example -x", false}, UrlCase{"MAILTO:a@b.example", false}));

// Members are built in the order they are declared: root must precede paths, and the fakes must
// precede the context that is made from them. Tests change the fakes after SetUp and expect the
// commands to see it.
struct Fixture : testing::Test {
  fake::Window main;
  fake::WindowRegistry windows;
  fake::Emitter emitter;
  fake::EventLoop loop;
  // The process id keeps test programs that run at the same time out of each other's folders.
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("window-test-" + std::to_string(::getpid()));
  fake::Paths paths{root};
  fake::Opener opener;
  app::ShellContext context{loop, windows, emitter, paths, opener};
  bridge::CommandTable table;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  // Read through a lambda at the time of the call, so a test can change it after install. It has
  // three states: active, not active, and nullopt for unreadable.
  std::optional<bool> signin_active = false;
  int shutdowns = 0;

  void SetUp() override {
    windows.windows["main"] = &main;
    // This object ends with SetUp while the table lives on, so an installed command must not hold
    // a reference to it.
    app::ModuleContext module{context,
                              table,
                              steps,
                              hooks,
                              {.signin_active = [this] { return signin_active; },
                               .shutdown_and_exit = [this] { ++shutdowns; },
                               .web_engine_version = {}}};
    window::install(module);
    window::SIGNIN_HIDDEN.store(false);
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    window::SIGNIN_HIDDEN.store(false);
  }

  // The three runners call their task on the spot, so a reply has arrived by the time dispatch
  // returns. A command that sends none leaves the "no reply" value in place, which the shutdown
  // test relies on.
  bridge::Reply call(const std::string& name, Json args = Json::object()) {
    bridge::Dispatcher d(table, {[](auto t) { t(); }, [](auto t) { t(); }, [](auto t) { t(); }});
    bridge::Reply out{false, "no reply"};
    d.dispatch(name, args, [&](const bridge::Reply& r) { out = r; });
    return out;
  }
};

TEST_F(Fixture, MoveWindowAddsTheOffsetsAndZeroResetsThePosition) {
  main.position = {100, 50};
  // Zero offsets still lead to one set_position call, with the position the window already has.
  EXPECT_TRUE(call("move_window", {{"dx", 0}, {"dy", 0}}).ok);
  EXPECT_EQ(main.position, (platform::Position{100, 50}));
  EXPECT_EQ(std::count(main.calls.begin(), main.calls.end(), "set_position"), 1);
  // Offsets are added to the current position: 100 - 145 = -45 and 50 + 45 = 95. Negative
  // coordinates are allowed.
  EXPECT_TRUE(call("move_window", {{"dx", -145}, {"dy", 45}}).ok);
  EXPECT_EQ(main.position, (platform::Position{-45, 95}));

  main.fail = {"outer_position"};
  auto r = call("move_window", {{"dx", 1}, {"dy", 1}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "outer_position failed");
}

TEST_F(Fixture, TypingFocusOnFocusesWindowThenPageAndOffOnlyClearsFocusability) {
  EXPECT_TRUE(call("set_typing_focus", {{"enabled", true}}).ok);
  // Comparing the whole list fixes the order as well as the steps: the window is made focusable
  // before it asks for focus, and the page comes last.
  EXPECT_EQ(main.calls, (std::vector<std::string>{"focusable(true)", "set_focus", "focus_web_view"}));
  main.calls.clear();
  EXPECT_TRUE(call("set_typing_focus", {{"enabled", false}}).ok);
  EXPECT_EQ(main.calls, (std::vector<std::string>{"focusable(false)"}));

  main.calls.clear();
  // The fake records a call even when it fails, so set_focus ends the list and focus_web_view is
  // missing from it.
  main.fail = {"set_focus"};
  auto r = call("set_typing_focus", {{"enabled", true}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "set_focus failed");
  EXPECT_EQ(main.calls, (std::vector<std::string>{"focusable(true)", "set_focus"})) << "the first failing step ends it";
}

TEST_F(Fixture, SigninHandOffHidesTheOverlayAndHideFromTaskbarLeavesItAlone) {
  main.visible = true;
  signin_active = true;
  EXPECT_TRUE(call("open_external_url", {{"url", "https://accounts.example.com/auth"}}).ok);
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.on_top);
  EXPECT_TRUE(window::SIGNIN_HIDDEN.load());
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].kind, "address");

  // With the flag still set by the hand-off, the command succeeds without making a single window
  // call.
  main.calls.clear();
  EXPECT_TRUE(call("hide_from_taskbar").ok);
  EXPECT_TRUE(main.calls.empty());

  window::SIGNIN_HIDDEN.store(false);
  // Entries in fail match the recorded text, argument included. Two of the steps fail here, yet
  // the later ones still run and the reply stays ok.
  main.fail = {"skip_taskbar(true)", "always_on_top(true)"};
  auto r = call("hide_from_taskbar");
  EXPECT_TRUE(r.ok) << "never fails";
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(main.calls, (std::vector<std::string>{"skip_taskbar(true)", "focusable(false)", "always_on_top(true)",
                                                  "always_on_top(true)"}));
}

// An active sign-in would hide the overlay for a web address; this one opens a settings pane
// instead, so the overlay stays and the flag remains unset.
TEST_F(Fixture, CameraPageIsTheOneNonWebAddressAndNeverHidesTheOverlay) {
  main.visible = true;
  signin_active = true;
  EXPECT_TRUE(call("open_external_url", {{"url", "ms-settings:camera"}}).ok);
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(window::SIGNIN_HIDDEN.load());
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].kind, "pane");
  EXPECT_EQ(opener.opened[0].target, "com.apple.preference.security?Privacy_Camera");
}

TEST_F(Fixture, RejectedAddressesOpenNothingAndKeepTheOverlay) {
  // A sign-in is active, so a command that hid the overlay before checking the address would fail
  // the visibility check at the end.
  signin_active = true;
  main.visible = true;
  for (const char* url : {"http://example.com", "file:///tmp", "javascript:x", "", "camera"}) {
    auto r = call("open_external_url", {{"url", url}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "That sign-in address is not allowed.");
  }
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(main.visible);
}

// An unreadable state counts as no sign-in: the address opens and the overlay stays. In the second
// half the count is still 1 from that first open, which shows that the failed hide came before any
// opening.
TEST_F(Fixture, SigninStateUnreadableSkipsHidingAndHideFailureStopsTheOpen) {
  signin_active = std::nullopt;
  main.visible = true;
  EXPECT_TRUE(call("open_external_url", {{"url", "https://x.example"}}).ok);
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(opener.opened.size(), 1u);

  signin_active = true;
  main.fail = {"hide"};
  auto r = call("open_external_url", {{"url", "https://x.example"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "hide failed");
  EXPECT_EQ(opener.opened.size(), 1u) << "the address is not opened after a failed hide";
}

TEST_F(Fixture, OpenerThatCannotStartReportsTheSystemText) {
  opener.fail_to_start = true;
  auto r = call("open_external_url", {{"url", "https://x.example"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "No such file or directory");
}

struct PageCase {
  const char* page;
  const char* pane;  // nullptr: rejected
};

// Fixture is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class SettingsPages : public Fixture, public testing::WithParamInterface<PageCase> {};

TEST_P(SettingsPages, OpenTheirPaneOrAreRejected) {
  auto r = call("open_settings_page", {{"page", GetParam().page}});
  if (GetParam().pane) {
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].target, GetParam().pane);
  } else {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "That settings page is not allowed.");
    EXPECT_TRUE(opener.opened.empty());
  }
}

// Page names match exactly, case included, and a trailing "?x" is enough to refuse one. Different
// names may share a pane, as the two sound pages do.
INSTANTIATE_TEST_SUITE_P(
    Pages, SettingsPages,
    testing::Values(PageCase{"screen-recording", "com.apple.preference.security?Privacy_ScreenCapture"},
                    PageCase{"ms-settings:privacy-microphone", "com.apple.preference.security?Privacy_Microphone"},
                    PageCase{"ms-settings:sound", "com.apple.preference.sound"},
                    PageCase{"ms-settings:sound-devices", "com.apple.preference.sound"},
                    PageCase{"ms-settings:windowsupdate", "com.apple.Software-Update-Settings.extension"},
                    PageCase{"ms-settings:camera", "com.apple.preference.security?Privacy_Camera"},
                    PageCase{"ms-settings:privacy-webcam", "com.apple.preference.security?Privacy_Camera"},
                    PageCase{"ms-settings:display", "com.apple.preference.displays"}, PageCase{"camera", nullptr},
                    PageCase{"MS-SETTINGS:SOUND", nullptr}, PageCase{"", nullptr},
                    PageCase{"ms-settings:sound?x", nullptr}));

TEST_F(Fixture, LogFolderIsCreatedAndReturned) {
  auto r = call("open_log_folder");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (root / "logs").string());
  EXPECT_TRUE(std::filesystem::is_directory(root / "logs"));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].kind, "folder");

  paths.unavailable = true;
  auto unresolved = call("open_log_folder");
  EXPECT_FALSE(unresolved.ok);
  EXPECT_EQ(unresolved.value, "No home directory is known");
}

// Each command calls the shutdown link once and sends no reply, so call returns its preset value.
TEST_F(Fixture, CloseAndKillShutDownWithoutReplying) {
  EXPECT_EQ(call("close_app").value, "no reply");
  EXPECT_EQ(call("kill_app").value, "no reply");
  EXPECT_EQ(shutdowns, 2);
}

TEST_F(Fixture, PageWindowOperations) {
  // Sizes are set in logical units and read back in physical pixels: at scale 2, 430 x 305.5
  // becomes 860 x 611. Positions come back as they were set, unscaled.
  main.scale = 2.0;
  EXPECT_TRUE(call("window_set_size", {{"width", 430}, {"height", 305.5}}).ok);
  EXPECT_EQ(call("window_inner_size").value, (Json{{"width", 860}, {"height", 611}}));
  EXPECT_EQ(call("window_scale_factor").value, 2.0);
  EXPECT_TRUE(call("window_set_position", {{"x", -10}, {"y", 20}}).ok);
  EXPECT_EQ(call("window_outer_position").value, (Json{{"x", -10}, {"y", 20}}));
  // A negative size and a string where a boolean belongs are both refused.
  EXPECT_FALSE(call("window_set_size", {{"width", -1}, {"height", 10}}).ok);
  EXPECT_FALSE(call("window_set_focusable", {{"enabled", "yes"}}).ok);

  // The commands look the window up in the registry at call time, so emptying it after install is
  // enough to make them fail.
  windows.windows.clear();
  auto r = call("window_show");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "window not found");
}

}  // namespace
