/*
 * Connects the audio service to the shell. One shared Service is created here and captured by the
 * commands, the supervisor's start step and the stop hook, so they all work on the same record and
 * process slot. Installing starts nothing; folders and environment are gathered when the start
 * step runs.
 */
#include "sidecar/module.h"

#include <unistd.h>

#include <memory>
#include <system_error>

#include "app/lifecycle.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/process.h"
#include "sidecar/service.h"
#include "sidecar/supervisor.h"

#ifndef HALCYRA_SHELL_SOURCE_FOLDER
#define HALCYRA_SHELL_SOURCE_FOLDER "shell"
#endif

namespace sidecar {
namespace {

// The folders are resolved independently, so one failure leaves only its own field empty. If the
// working directory cannot be read, the path stays empty and its script candidates are skipped.
LaunchRoots launch_roots(platform::Paths& paths) {
  LaunchRoots roots;
  // A folder that cannot be resolved only means its candidates are not looked at.
  common::best_effort("audio-service", "resolving the resource folder",
                      [&] { roots.resource_dir = paths.resource_dir(); });
  common::best_effort("audio-service", "resolving the executable's folder",
                      [&] { roots.executable_dir = paths.executable_path().parent_path(); });
  std::error_code ec;
  roots.working_dir = std::filesystem::current_path(ec);
  roots.source_folder = HALCYRA_SHELL_SOURCE_FOLDER;
  return roots;
}

}  // namespace

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  app::StartSteps& steps = module.steps;

  // Static because Service keeps a reference to the clock and outlives this call.
  static SystemClock clock;
  // Shared with the supervisor and every output reader; lives as long as the process.
  auto service = std::make_shared<Service>(context.emitter, clock, Flags{app::SHUTTING_DOWN, RESTART_REQUESTED});

  commands.add("audio_service_info", bridge::Kind::sync,
               [service](const bridge::Json&) { return to_json(service->snapshot()); });
  // Only raises the restart flag and answers with the current record, so the reply may still show
  // the old run.
  commands.add("restart_audio_service", bridge::Kind::sync,
               [service](const bridge::Json&) { return to_json(service->request_restart()); });

  platform::Paths& paths = context.paths;
  steps.start_supervisor = [service, &paths] {
    start(service,
          SupervisorSetup{paths, launch_roots(paths), SpawnSettings{paths, common::current_environment(), ::getpid()}});
  };

  app::set_stop_service([service] { service->stop_service(); });
}

}  // namespace sidecar
