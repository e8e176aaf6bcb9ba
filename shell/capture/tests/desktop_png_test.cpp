/*
 * Tests the screenshot command from its registration to its answer, and the hiding of the overlay
 * around a capture. The command tests install a small shell script as the helper, call the command
 * through the fake shell and compare the answer or the error text. The overlay test needs no
 * helper: it runs a lambda as the capture against a fake window that records its calls.
 */
#include "capture/desktop_png.h"

#include <gtest/gtest.h>

#include "capture/helper_command.h"
#include "capture/module.h"
#include "capture/overlay_veil.h"
#include "capture/tests/fake_helper.h"
#include "halcyra/common/base64.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fakes.h"

namespace capture_helper {
namespace {

// The order of the members matters: the shell is built from install.paths and commands refers into
// the shell. The constructor needs the qualified name because the member install hides the
// function.
struct Fixture {
  test_support::FakeHelperInstall install;
  fake::Shell shell{install.paths};
  bridge::CommandTable& commands = shell.commands;
  Fixture() { capture_helper::install(shell.module); }

  bridge::Json call() { return shell.call("capture_desktop_png"); }
  std::string failure() {
    try {
      call();
    } catch (const std::exception& error) {
      return error.what();
    }
    ADD_FAILURE() << "capture_desktop_png did not fail";
    return {};
  }
};

TEST(CaptureDesktopPng, AnswersThePngAsBase64) {
  Fixture f;
  // The shell's printf turns the octal \211 and \032 into 0x89 and 0x1A, which completes the
  // eight-byte PNG signature.
  f.install.install_script(R"(printf '\211PNG\r\n\032\n rest of the file')");
  bridge::Json answer = f.call();
  ASSERT_TRUE(answer.is_string());
  EXPECT_EQ(answer.get<std::string>(), common::base64_encode("\x89PNG\r\n\x1a\n rest of the file"));
  EXPECT_NE(f.commands.find("capture_desktop_png")->kind, bridge::Kind::sync);
}

TEST(CaptureDesktopPng, RejectsOutputThatIsNotAPng) {
  // In turn: no output, the signature without its eighth byte, another format, and a whole
  // signature that starts one byte late.
  for (const char* script :
       {"exit 0", R"(printf '\211PNG\r\n\032')", "printf 'GIF89a....'", R"(printf 'x\211PNG\r\n\032\n')"}) {
    Fixture f;
    f.install.install_script(script);
    EXPECT_EQ(f.failure(), "The macOS screenshot was empty or invalid. Check Screen Recording permission.") << script;
  }
}

TEST(CaptureDesktopPng, PassesOnTheHelpersFailureOrItsAbsence) {
  Fixture f;
  EXPECT_EQ(f.failure(), "The macOS capture helper is missing. Reinstall HalcyraAI.");
  EXPECT_FALSE(f.install.started());
  // The same fixture now finds the script, so the helper is looked up at each call and not when
  // the command is registered.
  f.install.install_script("echo 'No display is available.' >&2; exit 1");
  EXPECT_EQ(f.failure(), "No display is available.");
  EXPECT_TRUE(f.install.started());
}

// Where the desktop's screenshot shows every window, the overlay is hidden for
// the capture and shown again after it, also when the capture fails.
TEST(OverlayVeil, HidesTheShownOverlayForTheCaptureOnly) {
  struct Case {
    bool shown;
    bool capture_fails;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.shown ? "shown" : "hidden") + (c.capture_fails ? ", failing" : ""));
    fake::EventLoop loop;
    fake::Window main;
    main.visible = c.shown;
    fake::WindowRegistry windows;
    windows.windows["main"] = &main;
    OverlayVeil veil(loop, windows, std::chrono::milliseconds(0));
    // Starts as true so that the check below also fails if the capture never runs.
    bool visible_during_capture = true;
    auto capture = [&]() -> std::string {
      visible_during_capture = main.visible;
      if (c.capture_fails) throw HelperError("The desktop refused the screenshot.");
      return "png";
    };
    if (c.capture_fails)
      EXPECT_THROW(veil.around(capture), HelperError);
    else
      EXPECT_EQ(veil.around(capture), "png");
    EXPECT_FALSE(visible_during_capture);
    EXPECT_EQ(main.visible, c.shown);
    const std::vector<std::string> expected_calls =
        c.shown ? std::vector<std::string>{"hide", "show"} : std::vector<std::string>{};
    // An overlay that was already hidden must get no call at all: a stray show would bring up a
    // window that was not on screen.
    EXPECT_EQ(main.calls, expected_calls);
  }
}

}  // namespace
}  // namespace capture_helper
