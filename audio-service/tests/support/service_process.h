// Starts the real audio_service binary for a test and reads its ready line.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "halcyra/common/process.h"

namespace audio_service::testing {

inline const std::string test_token = "0123456789abcdef0123456789abcdef0123456789abcdef";

class ServiceProcess {
 public:
  // `env` is added to a minimal environment (PATH, HOME and the given entries).
  // Standard error goes to `log_file` when one is given, else to ours.
  explicit ServiceProcess(std::map<std::string, std::string> env, const std::string& log_file = "");
  ~ServiceProcess();

  // Waits for the "HALCYRA_READY " line; throws with the service's output when it does not come.
  nlohmann::json wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::optional<common::ExitStatus> wait_exit(std::chrono::milliseconds timeout);

  std::uint16_t http_port() const { return http_port_; }
  std::uint16_t ws_port() const { return ws_port_; }
  const std::string& ready_line() const { return ready_line_; }
  pid_t pid() const { return child_.pid(); }

 private:
  common::Child child_;
  std::string out_;
  std::string ready_line_;
  std::uint16_t http_port_ = 0;
  std::uint16_t ws_port_ = 0;
};

// The default environment of a managed start with the fake helper.
std::map<std::string, std::string> managed_env(const std::string& helper = FAKE_CAPTURE_HELPER);

}  // namespace audio_service::testing
