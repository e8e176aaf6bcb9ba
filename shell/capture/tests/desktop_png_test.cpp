#include "capture/desktop_png.h"

#include <gtest/gtest.h>

#include "capture/helper_command.h"
#include "capture/module.h"
#include "capture/tests/fake_helper.h"
#include "halcyra/common/base64.h"
#include "platform/fake/fake_shell.h"

namespace capture_helper {
namespace {

// Decoding for the round trip only.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return out;
}

TEST(Base64Encode, MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},  // the two last letters of the alphabet
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(common::base64_encode(bytes), text) << text;
}

TEST(Base64Encode, NBytesGiveFourCharactersPerStartedTripleAndDecodeBack) {
  std::string bytes;
  for (int n = 0; n <= 600; ++n) {
    std::string text = common::base64_encode(bytes);
    EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3)) << n;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    ASSERT_EQ(base64_decode(text), bytes) << n;
    bytes += static_cast<char>(n * 37 + 11);
  }
}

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
  EXPECT_EQ(base64_decode(answer.get<std::string>()), "\x89PNG\r\n\x1a\n rest of the file");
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
