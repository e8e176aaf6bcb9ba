/*
 * Checks how the invisible preference is parsed from JSON text, and how it is stored in and loaded
 * from a file. The parameterised suite feeds text straight to the parser, so it touches no disk.
 * The file fixture gives each test its own path under the temporary directory and wipes it before
 * and after. It does not create that folder, so a test that needs it to exist has to create it
 * first.
 */
#include "exclusion/preference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The expected result belongs to the whole text, so malformed input is an ordinary row expecting
// false, not an exception.
struct ParseCase {
  const char* name;
  std::string text;
  bool expected;
  // GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
  // dumping the struct's bytes.
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParsePreference : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsePreference, OnlyTheJsonValueTrueCounts) {
  EXPECT_EQ(exclusion::parse_preference(GetParam().text), GetParam().expected) << GetParam().text;
}

// The name generator puts each case's name into the test name, so names must be unique and use
// only letters, digits and underscores. The invalid_utf8 row is not a raw string because the \xff
// escape has to become a real byte, one that is never valid in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePreference,
    testing::Values(
        ParseCase{"true", R"({"invisible":true})", true},
        ParseCase{"true_with_other_members", R"({"theme":"dark","invisible":true})", true},
        ParseCase{"false", R"({"invisible":false})", false}, ParseCase{"string_true", R"({"invisible":"true"})", false},
        ParseCase{"number_one", R"({"invisible":1})", false}, ParseCase{"null", R"({"invisible":null})", false},
        ParseCase{"missing_key", R"({"visible":true})", false}, ParseCase{"array", R"([true])", false},
        ParseCase{"array_of_object", R"([{"invisible":true}])", false}, ParseCase{"bare_true", "true", false},
        ParseCase{"garbage", "not json at all", false}, ParseCase{"truncated", R"({"invisible":tr)", false},
        ParseCase{"trailing_garbage", R"({"invisible":true} x)", false}, ParseCase{"empty", "", false},
        ParseCase{"invalid_utf8", "{\"invisible\":true,\"n\":\"\xff\"}", false}),
    [](const auto& info) { return std::string(info.param.name); });

class PreferenceFile : public testing::Test {
 protected:
  // The process id and test name keep tests running at the same time apart. Removing a path that
  // does not exist is not an error.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("halcyra-pref-" + std::to_string(::getpid()) + "-" +
                                                    testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // A file that cannot be opened reads as an empty string, so the comparison in the test fails
  // instead of throwing.
  std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir;
};

TEST_F(PreferenceFile, WritesCompactObjectCreatingMissingFoldersAndReadsItBack) {
  auto file = dir / "deep" / "er" / "capture.json";
  exclusion::write_preference(file, true);
  EXPECT_EQ(read(file), R"({"invisible":true})");
  EXPECT_TRUE(exclusion::read_preference(file));
  exclusion::write_preference(file, false);
  EXPECT_EQ(read(file), R"({"invisible":false})");
  EXPECT_FALSE(exclusion::read_preference(file));
}

TEST_F(PreferenceFile, MissingOrUnreadableFileMeansNotRequested) {
  EXPECT_FALSE(exclusion::read_preference(dir / "capture.json"));
  // A folder where the file should be cannot be read as text.
  std::filesystem::create_directories(dir / "capture.json");
  EXPECT_FALSE(exclusion::read_preference(dir / "capture.json"));
}

TEST_F(PreferenceFile, WriteFailsWhenTheFolderCannotBeCreated) {
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the blocker is a regular file on
  // disk before the write tries to use it as a folder.
  std::ofstream(dir / "blocker") << "a file, not a folder";
  EXPECT_ANY_THROW(exclusion::write_preference(dir / "blocker" / "capture.json", true));
}

}  // namespace
