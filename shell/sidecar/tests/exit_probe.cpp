// A minimal shell process for the exit tests: it supervises the audio
// service found under the given tree, waits until it is ready, prints its
// process id, then leaves by the way named on the command line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "app/lifecycle.h"
#include "halcyra/common/process.h"
#include "platform/fake/fakes.h"
#include "sidecar/service.h"
#include "sidecar/supervisor.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exit_probe TREE shutdown_and_exit|stop_for_exit\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  static fake::Emitter emitter;
  static sidecar::SystemClock clock;
  static fake::Paths paths(root);
  auto service = std::make_shared<sidecar::Service>(emitter, clock,
                                                    sidecar::Flags{app::SHUTTING_DOWN, sidecar::RESTART_REQUESTED});
  app::set_stop_service([service] { service->stop_service(); });
  sidecar::LaunchRoots roots{root / "resources", root / "bin", root / "cwd", "shell"};
  sidecar::start(service, sidecar::SupervisorSetup{paths, roots, {paths, common::current_environment(), ::getpid()}});

  for (int i = 0; i < 200 && service->snapshot().state != "ready"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (service->snapshot().state != "ready") {
    std::fprintf(stderr, "the service did not become ready\n");
    return 1;
  }
  std::printf("%u\n", service->snapshot().pid);
  std::fflush(stdout);

  if (std::strcmp(argv[2], "shutdown_and_exit") == 0) app::shutdown_and_exit();
  // The event loop's exit: stop, then keep running a while as the loop's
  // remaining teardown would, giving the supervisor every chance to misbehave.
  app::stop_for_exit();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 0;
}
