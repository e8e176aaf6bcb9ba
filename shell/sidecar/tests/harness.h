// Test scaffolding: a clock whose time moves only when the code under test
// sleeps, a temporary installation tree, and stand-in services written as
// small shell scripts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fakes.h"
#include "sidecar/clock.h"
#include "sidecar/service.h"
#include "sidecar/supervisor.h"

namespace sidecar::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Virtual time advances by exactly what is slept (plus advance()); each sleep
// also takes 1/divisor of its length in real time, so real child processes
// get time to run between watch rounds.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int divisor = 10) : divisor_(divisor) {}

  std::chrono::steady_clock::time_point monotonic_now() override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point{} + elapsed_;
  }
  uint64_t unix_ms() override {
    std::lock_guard lock(mutex_);
    return 1'700'000'000'000ull + static_cast<uint64_t>(elapsed_.count());
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
      elapsed_ += duration;
    }
    std::this_thread::sleep_for(duration / divisor_);
  }
  void advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  // The sleeps that are neither watch rounds nor the failed-state polls: the
  // pauses between attempts, in order.
  std::vector<int64_t> pauses() const {
    std::vector<int64_t> out;
    for (auto s : sleeps())
      if (s != kWatchRound && s != kFailedPoll) out.push_back(s.count());
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  int divisor_;
};

// Polls in real time; false when `timeout` passes first.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline void write_file(const fs::path& path, const std::string& content,
                       fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  fs::permissions(path, perms);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stand-in service: a /bin/sh script.
inline void write_service(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body, fs::perms::owner_all);
}

inline bool process_alive(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // A zombie has ended; only its parent's wait is missing.
  auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) != "Z";
}

inline const std::string kReadyJson =
    R"({"http_port":4100,"ws_port":4101,"version":"6.1.0","protocol":2,"build":"b77"})";

// A temporary installation: resources (with the capture helper), data and logs.
class Tree {
 public:
  Tree() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("sidecar-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(root);
    write_file(helper(), "#!/bin/sh\nexit 0\n", fs::perms::owner_all);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path resources() const { return root / "resources"; }
  fs::path helper() const { return resources() / "macos" / "halcyra-capture"; }
  fs::path frozen() const { return resources() / "audio_service_glass_v6" / "audio_service"; }
  fs::path log() const { return root / "logs" / "audio-service.log"; }
  fs::path ready_file(pid_t shell_pid) const {
    return root / "data" / "run" / ("audio-ready-" + std::to_string(shell_pid) + ".json");
  }
  LaunchRoots roots() const { return {resources(), root / "bin", root / "cwd", "shell"}; }

  fs::path root;
};

inline constexpr pid_t kShellPid = 4242;

inline std::vector<std::string> test_environment() {
  return {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};
}

// The supervisor on its own thread with private flags, stopped at teardown.
class Supervised {
 public:
  explicit Supervised(Tree& tree, int clock_divisor = 10)
      : clock(clock_divisor),
        paths(tree.root),
        service(std::make_shared<Service>(emitter, clock, Flags{shutting_down, restart_requested})),
        setup{paths, tree.roots(), SpawnSettings{paths, test_environment(), kShellPid}} {}

  void start() {
    thread = std::thread([this] { supervise(service, setup); });
  }
  ~Supervised() {
    shutting_down = true;
    if (thread.joinable()) thread.join();
    service->kill_child();
    // Readers hold the emitter through the service; let them finish first.
    wait_until([&] { return service->active_readers.load() == 0; }, 5s);
  }

  std::vector<ServiceInfo> infos() const {
    std::vector<ServiceInfo> out;
    for (const auto& e : emitter.named(kServiceEvent)) {
      ServiceInfo info;
      const auto& p = e.payload;
      info.state = p["state"];
      info.http_port = p["http_port"];
      info.ws_port = p["ws_port"];
      info.token = p["token"];
      info.version = p["version"];
      info.protocol = p["protocol"];
      info.mode = p["mode"];
      info.build = p["build"];
      info.executable = p["executable"];
      info.log_path = p["log_path"];
      info.restarts = p["restarts"];
      info.pid = p["pid"];
      info.last_error = p["last_error"];
      info.started_ms = p["started_ms"];
      info.ready_ms = p["ready_ms"];
      out.push_back(info);
    }
    return out;
  }
  // The record is stored before it is sent, so both are waited for.
  bool wait_for_state(const std::string& state, std::chrono::milliseconds timeout = 15s) {
    return wait_until(
        [&] {
          if (service->snapshot().state != state) return false;
          auto sent = infos();
          return !sent.empty() && sent.back().state == state;
        },
        timeout);
  }
  size_t count_state(const std::string& state) const {
    size_t n = 0;
    for (const auto& info : infos()) n += info.state == state;
    return n;
  }

  std::atomic<bool> shutting_down{false};
  std::atomic<bool> restart_requested{false};
  FakeClock clock;
  fake::Emitter emitter;
  fake::Paths paths;
  std::shared_ptr<Service> service;
  SupervisorSetup setup;
  std::thread thread;
};

}  // namespace sidecar::testing
