// Finding the audio service: a frozen executable shipped with the app, or the
// service script run by an interpreter in a development tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sidecar {

struct Launch {
  std::filesystem::path program;  // a file path, or the bare name "python3"
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::string mode;  // "frozen" or "script"

  bool operator==(const Launch&) const = default;
};

// The folders the search starts from. A folder that could not be resolved is
// empty, and its candidates are skipped.
struct LaunchRoots {
  std::optional<std::filesystem::path> resource_dir;    // RES
  std::optional<std::filesystem::path> executable_dir;  // EXE
  std::filesystem::path working_dir;                    // CWD
  std::string source_folder;                            // the shell's folder in the development tree
};

// Frozen launch first (at most one), then one script launch per usable
// interpreter. Looks at the file system afresh on every call.
std::vector<Launch> resolve_launches(const LaunchRoots& roots);

}  // namespace sidecar
