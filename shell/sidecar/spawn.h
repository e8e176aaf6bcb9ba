// One start of the audio service: its environment, its streams and the
// reader of its output.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "halcyra/common/process.h"
#include "platform/paths.h"
#include "sidecar/launch.h"
#include "sidecar/service.h"

namespace sidecar {

// A start that failed; what() is the text shown as the reason.
struct SpawnError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What stays the same for every start in this shell run.
struct SpawnSettings {
  platform::Paths& paths;             // for the capture helper's path
  std::vector<std::string> base_env;  // the shell's own environment, "KEY=value"
  pid_t shell_pid = 0;
};

// What changes with every attempt.
struct SpawnRequest {
  Launch launch;
  std::string token;
  std::filesystem::path ready_file;
  std::filesystem::path log_path;
  uint32_t generation = 0;
};

// The shell's environment with the service's settings added or replaced and
// the interpreter variables that could redirect the service script removed.
std::vector<std::string> service_environment(const std::vector<std::string>& base_env,
                                             const std::filesystem::path& helper, const std::string& token,
                                             pid_t shell_pid, const std::filesystem::path& ready_file);

// Starts the process and its output reader. `on_started` runs after the
// process exists and before the reader starts, so the process id is known to
// everyone before any ready line can be acted on. Throws SpawnError.
common::Child spawn_once(const SpawnRequest& request, const SpawnSettings& settings,
                         const std::shared_ptr<Service>& service, const std::function<void(pid_t)>& on_started);

}  // namespace sidecar
