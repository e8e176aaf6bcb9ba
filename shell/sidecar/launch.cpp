/*
 * Builds the ordered list of ways to start the audio service. Two candidate lists, frozen programs
 * and service scripts, are each searched from the top and the first regular file wins, so the
 * order of the push_back calls is the priority. An empty result means that neither was found.
 */
#include "sidecar/launch.h"

#include <system_error>

namespace sidecar {
namespace {

namespace fs = std::filesystem;

// A file system error counts as "no file", so an unreadable candidate is passed over and the
// search goes on.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Absolute with symbolic links resolved; the path as found if that fails.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? path : real;
}

std::vector<fs::path> frozen_candidates(const LaunchRoots& roots) {
  std::vector<fs::path> out;
  if (const auto& res = roots.resource_dir) {
    out.push_back(*res / "audio_service_glass_v6" / "audio_service");
    out.push_back(*res / "audio_service_glass_v6" / "audio_service.exe");
    out.push_back(*res / "audio_service_glass_v4" / "audio_service.exe");
    out.push_back(*res / "audio_service_glass_v3" / "audio_service.exe");
    out.push_back(*res / "audio_service_glass_v2" / "audio_service.exe");
    out.push_back(*res / "audio_service" / "audio_service.exe");
  }
  if (const auto& exe = roots.executable_dir) {
    out.push_back(*exe / "audio_service_glass_v6" / "audio_service.exe");
    out.push_back(*exe / "audio_service_glass_v4" / "audio_service.exe");
    out.push_back(*exe / "audio_service_glass_v3" / "audio_service.exe");
    out.push_back(*exe / "audio_service_glass_v2" / "audio_service.exe");
    out.push_back(*exe / "audio_service" / "audio_service.exe");
    // Two levels up: an executable in /a/b/c looks in /a/binaries/audio_service.
    out.push_back(*exe / ".." / ".." / "binaries" / "audio_service" / "audio_service.exe");
  }
  return out;
}

std::vector<fs::path> script_candidates(const LaunchRoots& roots) {
  std::vector<fs::path> out;
  if (!roots.working_dir.empty()) {
    // An empty folder name would only produce the same path as the next candidate.
    if (!roots.source_folder.empty())
      out.push_back(roots.working_dir / roots.source_folder / "python" / "audio_service.py");
    out.push_back(roots.working_dir / "python" / "audio_service.py");
  }
  if (const auto& exe = roots.executable_dir) out.push_back(*exe / ".." / ".." / "python" / "audio_service.py");
  if (const auto& res = roots.resource_dir) out.push_back(*res / "python" / "audio_service.py");
  return out;
}

// Because the result is resolved, a linked program or script later runs in the folder of its real
// file, not of the link.
std::optional<fs::path> first_file(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates)
    if (is_file(candidate)) return resolved(candidate);
  return std::nullopt;
}

}  // namespace

std::vector<Launch> resolve_launches(const LaunchRoots& roots) {
  std::vector<Launch> launches;
  if (auto frozen = first_file(frozen_candidates(roots)))
    launches.push_back({*frozen, {}, frozen->parent_path(), "frozen"});

  if (auto script = first_file(script_candidates(roots))) {
    fs::path script_dir = script->parent_path();
    // A path interpreter must exist; a bare name is looked up in PATH when started.
    std::vector<fs::path> interpreters;
    // Left unresolved on purpose: this is usually a symbolic link, and Python recognises the
    // virtual environment by the path it was started through.
    fs::path venv_python = script_dir / ".venv" / "bin" / "python";
    if (is_file(venv_python)) interpreters.push_back(venv_python);
    // Added without a check, so a found script yields at least one launch, and two when the
    // virtual environment exists.
    interpreters.push_back("python3");
    for (auto& interpreter : interpreters) launches.push_back({interpreter, {script->string()}, script_dir, "script"});
  }
  return launches;
}

}  // namespace sidecar
