// The audio service's status record, as the UI reads it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace sidecar {

struct ServiceInfo {
  std::string state;  // "starting", "restarting", "ready" or "failed"; empty only for the all-empty record
  uint16_t http_port = 0;
  uint16_t ws_port = 0;
  std::string token;
  std::string version;
  uint32_t protocol = 0;
  std::string mode;  // "frozen", "script" or "missing"
  std::string build;
  std::string executable;
  std::string log_path;
  uint32_t restarts = 0;
  uint32_t pid = 0;
  std::string last_error;
  uint64_t started_ms = 0;
  uint64_t ready_ms = 0;

  bool operator==(const ServiceInfo&) const = default;
};

// The record with its keys in their fixed order, as commands and events carry it.
nlohmann::ordered_json to_json(const ServiceInfo& info);

}  // namespace sidecar
