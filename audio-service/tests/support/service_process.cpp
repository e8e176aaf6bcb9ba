/*
 * Starts the service binary as a child process and finds its ports from the line it prints when
 * ready. The constructor puts together the environment and pipes the child's standard output,
 * which wait_ready reads until that line appears, storing both ports. wait_exit watches for the
 * child to end by itself, and the destructor kills it if it has not been reaped.
 */
#include "support/service_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace audio_service::testing {

ServiceProcess::ServiceProcess(std::map<std::string, std::string> env, const std::string& log_file) {
  std::vector<std::string> entries;
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                           "PULSE_STATE_PATH", "XDG_RUNTIME_DIR"}) {
    // A value from env wins over the inherited one; skipping it here avoids two entries with the
    // same name.
    if (const char* value = std::getenv(keep); value && !env.count(keep))
      entries.push_back(std::string(keep) + "=" + value);
  }
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  common::SpawnOptions options;
  options.argv = {AUDIO_SERVICE_BINARY};
  options.env = entries;
  options.in = common::Stdio::null();
  options.out = common::Stdio::pipe();
  options.err = log_file.empty() ? common::Stdio::inherit()  // ctest shows it on failure
                                 : common::Stdio::append_to(log_file);
  child_ = common::spawn(options);
}

ServiceProcess::~ServiceProcess() {
  // A reaped child's process id may already belong to another process, so it must not be
  // signalled.
  if (!child_.reaped()) child_.kill_and_wait();
}

nlohmann::json ServiceProcess::wait_ready(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string prefix = "HALCYRA_READY ";
  for (;;) {
    auto eol = out_.find('\n');
    if (eol != std::string::npos) {
      std::string line = out_.substr(0, eol);
      // The line is removed before it is examined, so earlier output is dropped and anything after
      // the ready line stays in out_.
      out_.erase(0, eol + 1);
      if (line.rfind(prefix, 0) == 0) {
        ready_line_ = line;
        auto record = nlohmann::json::parse(line.substr(prefix.size()));
        http_port_ = record["http_port"].get<std::uint16_t>();
        ws_port_ = record["ws_port"].get<std::uint16_t>();
        return record;
      }
      // One read can bring several lines, so the buffered ones are used up before polling again.
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("no ready line; output so far: " + out_);
    pollfd p{child_.stdout_fd(), POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(child_.stdout_fd(), buffer, sizeof buffer);
    // A read of 0 means the child closed its output, so waiting longer could not bring the line.
    if (n <= 0) throw std::runtime_error("the service closed its output before the ready line: " + out_);
    out_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<common::ExitStatus> ServiceProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto status = child_.try_wait()) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Empty means that no exit was seen in time, and the child is left running.
  return std::nullopt;
}

// Both ports are given as 0, and the real numbers come from the ready line. The parent id is that
// of the test process itself.
std::map<std::string, std::string> managed_env(const std::string& helper) {
  return {{"HALCYRA_HTTP_PORT", "0"},
          {"HALCYRA_WS_PORT", "0"},
          {"HALCYRA_SERVICE_TOKEN", test_token},
          {"HALCYRA_PARENT_PID", std::to_string(::getpid())},
          {"HALCYRA_MANAGED", "1"},
          {"HALCYRA_MAC_CAPTURE_HELPER", helper}};
}

}  // namespace audio_service::testing
