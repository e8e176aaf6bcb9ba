#include "capture/desktop_png.h"

#include <gtest/gtest.h>

#include "capture/helper_command.h"
#include "capture/module.h"
#include "capture/tests/fake_helper.h"
#include "halcyra/common/base64.h"
#include "platform/fake/fake_shell.h"

namespace capture_helper {
namespace {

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
  f.install.install_script(R"(printf '\211PNG\r\n\032\n rest of the file')");
  bridge::Json answer = f.call();
  ASSERT_TRUE(answer.is_string());
  EXPECT_EQ(answer.get<std::string>(), common::base64_encode("\x89PNG\r\n\x1a\n rest of the file"));
  EXPECT_NE(f.commands.find("capture_desktop_png")->kind, bridge::Kind::sync);
}

TEST(CaptureDesktopPng, RejectsOutputThatIsNotAPng) {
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
  f.install.install_script("echo 'No display is available.' >&2; exit 1");
  EXPECT_EQ(f.failure(), "No display is available.");
  EXPECT_TRUE(f.install.started());
}

}  // namespace
}  // namespace capture_helper
