/*
 * Drives the session commands through a fake shell's command table, with a small shell script
 * installed as the capture helper. The script checks the subcommand it is given, and its output,
 * error text and exit status decide what the command must answer. The last test links the real
 * helper instead and runs only on a private D-Bus session.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "capture/tests/fake_helper.h"
#include "platform/fake/fake_shell.h"
#include "secure_store/module.h"

namespace secure_store {
namespace {

// Member order matters: the shell is built from install.paths and commands refers into the shell,
// so install must come first and commands last.
struct Fixture {
  test_support::FakeHelperInstall install;
  fake::Shell shell{install.paths};
  bridge::CommandTable& commands = shell.commands;
  Fixture() { secure_store::install(shell.module); }

  bridge::Json call(const std::string& name, const bridge::Json& args = bridge::Json::object()) {
    return shell.call(name, args);
  }
  // Gives the text of the exception a command throws. A call that succeeds is recorded as a test
  // failure.
  std::string failure(const std::string& name, const bridge::Json& args = bridge::Json::object()) {
    try {
      call(name, args);
    } catch (const std::exception& error) {
      return error.what();
    }
    ADD_FAILURE() << name << " did not fail";
    return {};
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(install.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// 16384 bytes of valid UTF-8 made of two- and three-byte characters.
std::string multibyte_text_of(size_t bytes) {
  // Each round adds a three-byte and a two-byte character, then single bytes fill the rest: 16384
  // is 3276 rounds (16380 bytes) plus four 'x'.
  std::string text;
  while (text.size() + 5 <= bytes) text += "\xe2\x82\xac\xc3\xa9";
  while (text.size() < bytes) text += 'x';
  return text;
}

TEST(SecureSessionSave, HandsTheTextToKeychainSaveMeasuredInBytes) {
  Fixture f;
  // Succeeds only for keychain-save and copies standard input to a file, which shows that the text
  // travels on standard input.
  f.install.install_script("[ \"$1\" = keychain-save ] && cat > '" + f.install.file("saved").string() + "'");
  const std::string text = multibyte_text_of(16384);
  ASSERT_EQ(text.size(), 16384u);
  EXPECT_EQ(f.call("secure_session_save", {{"data", text}}), nullptr);
  EXPECT_EQ(f.read_file("saved"), text);
}

TEST(SecureSessionSave, ATooLargeTextFailsBeforeTheHelperStarts) {
  // The second text is 16383 + 3 = 16386 bytes but only 6556 characters, so a limit counted in
  // characters would let it through.
  for (const std::string& text : {std::string(16385, 'a'), multibyte_text_of(16383) + "\xe2\x82\xac"}) {
    Fixture f;
    f.install.install_script("exit 0");
    EXPECT_EQ(f.failure("secure_session_save", {{"data", text}}), "session too large") << text.size();
    EXPECT_FALSE(f.install.started());
  }
}

TEST(SecureSessionSave, NeedsAStringArgumentAndPassesOnTheHelpersFailure) {
  Fixture f;
  f.install.install_script("cat >/dev/null; echo 'Invalid session size.' >&2; exit 1");
  EXPECT_FALSE(f.failure("secure_session_save").empty());
  EXPECT_FALSE(f.failure("secure_session_save", {{"data", 42}}).empty());
  // Both calls above must fail on their argument alone; only the empty string below reaches the
  // script.
  EXPECT_FALSE(f.install.started());
  EXPECT_EQ(f.failure("secure_session_save", {{"data", ""}}), "Invalid session size.");
}

TEST(SecureSessionLoad, GivesTheStoredTextUnchangedNullForNothingAndTheDecodingErrorForBadBytes) {
  struct Case {
    const char* script;
    bridge::Json answer;  // null for "fails"
    std::string failure;
  };
  // The second case keeps its leading spaces and final newline, so the output must not be trimmed.
  // Byte \377 can never occur in UTF-8, while \342\202 is a three-byte character cut short, hence
  // the two different errors at index 2.
  const Case cases[] = {
      {"exit 0", nullptr, ""},
      {"printf '  {\"t\":\"\\342\\202\\254\"}\\n'", "  {\"t\":\"\xe2\x82\xac\"}\n", ""},
      {"printf 'ab\\377c'", nullptr, "invalid utf-8 sequence of 1 bytes from index 2"},
      {"printf 'ab\\342\\202'", nullptr, "incomplete utf-8 byte sequence from index 2"},
      {"echo 'The keyring is locked.' >&2; exit 1", nullptr, "The keyring is locked."},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.install.install_script(std::string("[ \"$1\" = keychain-load ] || exit 9\n") + c.script);
    if (c.failure.empty())
      EXPECT_EQ(f.call("secure_session_load"), c.answer) << c.script;
    else
      EXPECT_EQ(f.failure("secure_session_load"), c.failure) << c.script;
  }
}

TEST(SecureSessionClear, RunsKeychainClearAndPassesOnItsFailure) {
  Fixture f;
  f.install.install_script("[ \"$1\" = keychain-clear ] || exit 9");
  EXPECT_EQ(f.call("secure_session_clear"), nullptr);
  f.install.install_script("echo 'No such secret collection' >&2; exit 1");
  EXPECT_EQ(f.failure("secure_session_clear"), "No such secret collection");
}

// Through the real helper into the real Secret Service on the private test bus.
TEST(SecureSessionStore, RoundTripsThroughTheRealHelperAndKeyring) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* marker = std::getenv("HALCYRA_TEST_DBUS_ADDRESS");
  // Both variables must name the same bus; otherwise the saves and clears below would act on the
  // keyring of the developer's own desktop session.
  if (!bus || !marker || std::string(bus) != marker) {
    // With HALCYRA_REQUIRE_SERVICES set to 1, a missing bus fails the test instead of skipping it.
    const char* required = std::getenv("HALCYRA_REQUIRE_SERVICES");
    if (required && std::string(required) == "1") FAIL() << "no private D-Bus session with gnome-keyring";
    GTEST_SKIP() << "no private D-Bus session with gnome-keyring (scripts/services/dbus.sh)";
  }
  Fixture f;
  f.install.install_link_to(HALCYRA_CAPTURE_HELPER);
  const std::string text = multibyte_text_of(16384);
  EXPECT_EQ(f.call("secure_session_save", {{"data", "first"}}), nullptr);
  EXPECT_EQ(f.call("secure_session_save", {{"data", text}}), nullptr);
  EXPECT_EQ(f.call("secure_session_load"), text);
  EXPECT_EQ(f.failure("secure_session_save", {{"data", ""}}), "Invalid session size.");
  // The refused empty save must leave the earlier text in place.
  EXPECT_EQ(f.call("secure_session_load"), text);
  EXPECT_EQ(f.call("secure_session_clear"), nullptr);
  // Clearing an already empty store succeeds as well.
  EXPECT_EQ(f.call("secure_session_clear"), nullptr);
  EXPECT_EQ(f.call("secure_session_load"), nullptr);
}

}  // namespace
}  // namespace secure_store
