// A stand-in capture helper for shell tests: a small script installed where
// helper_path looks, inside a throw-away resource folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fake/fakes.h"

namespace test_support {

class FakeHelperInstall {
 public:
  FakeHelperInstall() : root_(make_root()), paths(root_) {}
  ~FakeHelperInstall() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeHelperInstall(const FakeHelperInstall&) = delete;
  FakeHelperInstall& operator=(const FakeHelperInstall&) = delete;

  std::filesystem::path helper() const { return root_ / "resources" / "macos" / "halcyra-capture"; }
  // Records each start in started(), then runs `body` (POSIX shell).
  void install_script(const std::string& body, bool executable = true) {
    std::ofstream(helper()) << "#!/bin/sh\necho started >> '" << marker().string() << "'\n" << body << "\n";
    ::chmod(helper().c_str(), executable ? 0755 : 0644);
  }
  void install_link_to(const std::filesystem::path& program) { std::filesystem::create_symlink(program, helper()); }
  bool started() const { return std::filesystem::exists(marker()); }
  std::filesystem::path file(const std::string& name) const { return root_ / name; }

 private:
  static std::filesystem::path make_root() {
    char pattern[] = "/tmp/halcyra-helper-test.XXXXXX";
    std::filesystem::path root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root / "resources" / "macos");
    return root;
  }
  std::filesystem::path marker() const { return root_ / "started"; }
  std::filesystem::path root_;

 public:
  fake::Paths paths;
};

}  // namespace test_support
