// The keychain commands of the real helper against a real Secret Service
// (gnome-keyring on the private test bus that scripts/services/dbus.sh starts).
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "helper_run.h"

namespace {

using test_support::run_helper;

// Only a bus that the test scripts started for us: these tests replace and
// delete the app's item, which must never happen in a user's own keyring.
bool private_test_bus() {
  // Both variables must be set and equal. An unset or empty bus address counts as not private, so
  // the fixture below then leaves the keyring alone.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* marker = std::getenv("HALCYRA_TEST_DBUS_ADDRESS");
  return bus && marker && *bus && std::string(bus) == marker;
}

// Counts the items with the service and account attributes given below, whatever schema name they
// carry. A failed search is recorded as a test failure before 0 is returned, so a test that
// expects 0 cannot pass on an error.
size_t stored_item_count() {
  const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                               SECRET_SCHEMA_DONT_MATCH_NAME,
                               {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                               0,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr};
  GError* error = nullptr;
  // SECRET_SEARCH_ALL asks for every match; without it the search would return at most one and a
  // duplicate would go unnoticed. The attribute pairs must end with nullptr.
  GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "service", HALCYRA_BUNDLE_ID,
                                             "account", "desktop-session", nullptr);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return 0;
  }
  size_t count = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  return count;
}

// Starts and ends each test with an empty item, by way of the helper's own keychain-clear.
class SecretServiceKeychain : public testing::Test {
 protected:
  void SetUp() override {
    // The macro returns from SetUp when the bus is not private, so the clear below is not reached
    // and the test body does not run.
    HALCYRA_NEED_SERVICE(private_test_bus(), "no private D-Bus session with gnome-keyring (scripts/services/dbus.sh)");
    auto cleared = run_helper({"keychain-clear"});
    ASSERT_TRUE(cleared.status.success()) << cleared.err;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp has skipped or failed, so the bus has to be
    // checked again before anything is deleted.
    if (private_test_bus()) run_helper({"keychain-clear"});
  }

  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a string.
  static std::string load() {
    auto loaded = run_helper({"keychain-load"});
    EXPECT_TRUE(loaded.status.success()) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    return loaded.out;
  }
};

// Valid UTF-8 of exactly `bytes` bytes, mostly two- and three-byte characters.
std::string multibyte_text_of(size_t bytes) {
  // For 16384 bytes the first loop adds the five-byte pair 3276 times, giving 16380, and the
  // second adds four times 'x'. No character is ever cut in half.
  std::string text;
  while (text.size() + 5 <= bytes) text += "\xe2\x82\xac\xc3\xa9";  // "€é"
  while (text.size() < bytes) text += 'x';
  return text;
}

TEST_F(SecretServiceKeychain, SavedBytesLoadBackUnchanged) {
  // These cover the smallest size, the limit of 16384 bytes in two encodings, and data that text
  // handling would damage: a leading NUL, bytes that are not UTF-8, outer spaces and a final
  // newline. The explicit length 22 keeps the bytes after the NUL.
  const std::string cases[] = {
      "r",
      multibyte_text_of(16384),
      std::string(16384, 'a'),
      std::string("\0binary\xff\xfe and spaces \n", 22),
      "  {\"refresh_token\":\"abc\"}\n",
  };
  for (const std::string& data : cases) {
    ASSERT_EQ(data.size() <= 16384, true);
    auto saved = run_helper({"keychain-save"}, data);
    ASSERT_TRUE(saved.status.success()) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(load(), data) << data.size() << " bytes";
  }
}

TEST_F(SecretServiceKeychain, InvalidSizesAreRejectedAndTheStoredItemIsKept) {
  ASSERT_TRUE(run_helper({"keychain-save"}, "kept").status.success());
  // Nothing at all, one byte past the limit, and far past it.
  for (size_t size : {size_t{0}, size_t{16385}, size_t{100000}}) {
    auto saved = run_helper({"keychain-save"}, std::string(size, 'n'));
    EXPECT_EQ(saved.status.code, 1) << size;
    EXPECT_EQ(saved.err, "Invalid session size.\n") << size;
    EXPECT_EQ(saved.out, "");
  }
  EXPECT_EQ(load(), "kept");
}

TEST_F(SecretServiceKeychain, LoadAfterClearPrintsNothingAndClearTwiceSucceeds) {
  ASSERT_TRUE(run_helper({"keychain-save"}, "session").status.success());
  // The second round clears when no item is left, which must succeed just as quietly.
  for (int i = 0; i < 2; ++i) {
    auto cleared = run_helper({"keychain-clear"});
    EXPECT_TRUE(cleared.status.success()) << cleared.err;
    EXPECT_EQ(cleared.out, "");
    EXPECT_EQ(load(), "");
  }
  EXPECT_EQ(stored_item_count(), 0u);
}

TEST_F(SecretServiceKeychain, SavingAgainReplacesTheOneItem) {
  ASSERT_TRUE(run_helper({"keychain-save"}, "first").status.success());
  ASSERT_TRUE(run_helper({"keychain-save"}, "second, longer than the first").status.success());
  EXPECT_EQ(load(), "second, longer than the first");
  // A count of exactly 1 also shows that the search attributes match what the helper stores; with
  // wrong ones it would be 0.
  EXPECT_EQ(stored_item_count(), 1u);
}

// Needs no service and so does not use the fixture; the address it sets leads to no bus.
TEST(KeychainWithoutSecretService, FailsWithThePlatformsMessageAndStatusOne) {
  // No bus at all, and no X display through which one could be launched.
  auto env =
      test_support::environment_with({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/halcyra-test-bus", "DISPLAY"});
  for (auto [word, input] : {std::pair{"keychain-save", "data"}, {"keychain-load", ""}, {"keychain-clear", ""}}) {
    auto result = run_helper({word}, input, env);
    EXPECT_EQ(result.status.code, 1) << word;
    EXPECT_EQ(result.out, "") << word;
    ASSERT_GT(result.err.size(), 1u) << word;
    EXPECT_EQ(result.err.back(), '\n');
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // The four bytes of "data" are a valid size, so the save must fail at the store and not at the
    // size check.
    EXPECT_NE(result.err, "Invalid session size.\n");
  }
}

}  // namespace
