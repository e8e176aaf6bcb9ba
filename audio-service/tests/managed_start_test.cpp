// The service started the way the shell starts it: the shell's own
// supervisor finds it as the frozen candidate in the resources, gives it the
// environment and waits for its ready record.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fake/fakes.h"
#include "sidecar/clock.h"
#include "sidecar/service.h"
#include "sidecar/supervisor.h"
#include "support/clients.h"

namespace audio_service::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a throwaway resource tree whose links lead to the service binary and the fake capture
// helper, then runs the supervisor on its own thread against a shared Service. The test thread
// polls snapshots of that Service until the state is "ready", then uses the ports and token from
// the last snapshot for requests with and without the token. Shutdown keeps a fixed order: raise
// the flag, join the supervisor, kill the child, wait for the readers, and delete the tree last.
TEST(ManagedStart, TheShellSupervisorSeesReadyWithProtocol2AndTheEndpointChecksTheToken) {
  std::random_device rd;
  const fs::path root =
      fs::temp_directory_path() / ("audio-managed-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(root / "resources" / "audio_service_glass_v6");
  fs::create_directories(root / "resources" / "macos");
  fs::create_symlink(AUDIO_SERVICE_BINARY, root / "resources" / "audio_service_glass_v6" / "audio_service");
  fs::create_symlink(FAKE_CAPTURE_HELPER, root / "resources" / "macos" / "halcyra-capture");

  std::atomic<bool> shutting_down{false};
  std::atomic<bool> restart_requested{false};
  sidecar::SystemClock clock;
  fake::Emitter emitter;
  fake::Paths paths(root);
  auto service = std::make_shared<sidecar::Service>(emitter, clock, sidecar::Flags{shutting_down, restart_requested});
  sidecar::SupervisorSetup setup{paths,
                                 {root / "resources", root / "bin", root / "cwd", "shell"},
                                 sidecar::SpawnSettings{paths, common::current_environment(), ::getpid()}};
  std::thread supervisor([&] { sidecar::supervise(service, setup); });

  // Running out of time only ends the loop; the expectation below then fails and prints
  // last_error.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (service->snapshot().state != "ready" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  const sidecar::ServiceInfo info = service->snapshot();
  EXPECT_EQ(info.state, "ready") << info.last_error;
  EXPECT_EQ(info.protocol, 2u);
  EXPECT_EQ(info.mode, "frozen");
  EXPECT_EQ(info.last_error, "");
  EXPECT_FALSE(info.build.empty());
  // The ports and token are used only after readiness, so a failed start is not buried under
  // failed requests.
  if (info.state == "ready") {
    EXPECT_EQ(http_request(info.http_port, "GET", "/levels?token=" + info.token, "", "halcyra://app").status, 200);
    EXPECT_EQ(http_request(info.http_port, "GET", "/levels", "", "halcyra://app").status, 401);
    EXPECT_EQ(try_ws_upgrade(info.ws_port, "/ws?token=" + info.token, "halcyra://app"), 101);
    EXPECT_EQ(try_ws_upgrade(info.ws_port, "/ws", "halcyra://app"), 401);
  }

  // The flag comes before the join, which waits for supervise to return; that thread uses locals
  // of this test by reference.
  shutting_down = true;
  supervisor.join();
  service->kill_child();
  // Up to 5 s for the readers: 250 rounds of 20 ms.
  for (int i = 0; i < 250 && service->active_readers.load() > 0; ++i) std::this_thread::sleep_for(20ms);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace audio_service::testing
