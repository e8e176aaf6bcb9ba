/*
 * Starts one audio service process. The stale ready file is removed first, then the helper's path,
 * the environment and the streams are prepared, and after the spawn the process's output goes to a
 * reader that watches for the ready record. A helper that cannot be found and a failed spawn both
 * surface as SpawnError with the same opening text.
 */
#include "sidecar/spawn.h"

#include <unistd.h>

#include <map>
#include <system_error>

#include "capture/helper_command.h"
#include "halcyra/common/ready_record.h"
#include "sidecar/service_log.h"
#include "sidecar/stdout_reader.h"

namespace sidecar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartFailure = "could not start the audio service: ";

// Cuts at the first '=', so "A=b=c" gives "A"; an entry without one is its own key.
std::string key_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Stderr goes to the log; the null device when the log cannot be opened.
common::Stdio error_stream(const fs::path& log_path) {
  // A trial open that creates the log if needed and proves it can be written. The descriptor is
  // closed again because the child's stream is set up from the path.
  int fd = open_service_log(log_path);
  if (fd < 0) return common::Stdio::null();
  ::close(fd);
  return common::Stdio::append_to(log_path.string());
}

}  // namespace

// Copies the base environment without the replaced and removed keys, then appends the new values.
// An inherited PYTHONUTF8=0 is thus dropped rather than left beside PYTHONUTF8=1, and each added
// key occurs once.
std::vector<std::string> service_environment(const std::vector<std::string>& base_env, const fs::path& helper,
                                             const std::string& token, pid_t shell_pid, const fs::path& ready_file) {
  const std::vector<std::pair<std::string, std::string>> added = {
      {"HALCYRA_MAC_CAPTURE_HELPER", helper.string()},
      {"HALCYRA_HTTP_PORT", "0"},
      {"HALCYRA_WS_PORT", "0"},
      {"HALCYRA_SERVICE_TOKEN", token},
      {"HALCYRA_PARENT_PID", std::to_string(shell_pid)},
      {common::kReadyFileVariable, ready_file.string()},
      {"HALCYRA_MANAGED", "1"},
      {"PYTHONUTF8", "1"},
      {"PYTHONUNBUFFERED", "1"},
      {"PYTHONNOUSERSITE", "1"},
      {"PYTHONIOENCODING", "utf-8"},
  };
  // PYTHONHOME and PYTHONPATH change where Python finds its modules, so the user's own settings
  // must not reach the service.
  const std::vector<std::string> removed = {"PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP"};

  std::map<std::string, std::string> replaced;
  for (const auto& [key, value] : added) replaced[key] = value;

  std::vector<std::string> env;
  for (const auto& entry : base_env) {
    std::string key = key_of(entry);
    bool drop = replaced.count(key) > 0;
    for (const auto& r : removed) drop = drop || key == r;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [key, value] : added) env.push_back(key + "=" + value);
  return env;
}

common::Child spawn_once(const SpawnRequest& request, const SpawnSettings& settings,
                         const std::shared_ptr<Service>& service, const std::function<void(pid_t)>& on_started) {
  // A record left by an earlier run must never be taken for this one.
  std::error_code ignored;
  fs::remove(request.ready_file, ignored);

  fs::path helper;
  try {
    helper = capture_helper::helper_path(settings.paths);
  } catch (const std::exception& e) {
    throw SpawnError(std::string(kStartFailure) + e.what());
  }

  common::SpawnOptions options;
  options.argv.push_back(request.launch.program.string());
  for (const auto& arg : request.launch.args) options.argv.push_back(arg);
  options.env = service_environment(settings.base_env, helper, request.token, settings.shell_pid, request.ready_file);
  options.cwd = request.launch.cwd.string();
  // A bare interpreter name is looked up in PATH; a path is run as it is.
  options.search_path = !request.launch.program.has_parent_path();
  options.in = common::Stdio::null();
  options.out = common::Stdio::pipe();
  options.err = error_stream(request.log_path);

  common::Child child;
  try {
    child = common::spawn(options);
  } catch (const std::system_error& e) {
    // Reads like "could not start the audio service: python3: No such file or directory".
    throw SpawnError(std::string(kStartFailure) + request.launch.program.string() + ": " + e.code().message());
  }
  // Runs before the reader starts, so whatever the callback records is in place before a ready
  // line from this pipe can be applied.
  if (on_started) on_started(child.pid());
  // The reader takes over the pipe, so the returned child no longer holds it. The generation ties
  // its lines to this start attempt.
  start_stdout_reader(service, child.release_stdout(), request.log_path, request.generation);
  return child;
}

}  // namespace sidecar
