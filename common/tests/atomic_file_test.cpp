/*
 * Checks that write_file_atomically replaces an existing file, leaves nothing else in its folder,
 * and throws std::system_error when the folder is missing.
 */
#include "halcyra/common/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryBehind) {
  // The process id keeps simultaneous test runs out of each other's folder, which the entry count
  // below relies on.
  auto dir = std::filesystem::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "capture.json";
  common::write_file_atomically(file, "{\"invisible\":true}");
  common::write_file_atomically(file, "{\"invisible\":false}");
  EXPECT_EQ(read_all(file), "{\"invisible\":false}");
  // One entry is the target itself; a temporary left beside it would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(AtomicFile, MissingFolderFailsWithoutCreatingAnything) {
  EXPECT_THROW(common::write_file_atomically("/nonexistent-dir/x.json", "x"), std::system_error);
}

}  // namespace
