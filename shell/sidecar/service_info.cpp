/*
 * Turns the status record into JSON for the commands and the service event.
 */
#include "sidecar/service_info.h"

namespace sidecar {

nlohmann::ordered_json to_json(const ServiceInfo& info) {
  // An ordered_json object keeps insertion order, so the assignments below fix the key order; a
  // plain json object would sort the keys by name.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["state"] = info.state;
  out["http_port"] = info.http_port;
  out["ws_port"] = info.ws_port;
  out["token"] = info.token;
  out["version"] = info.version;
  out["protocol"] = info.protocol;
  out["mode"] = info.mode;
  out["build"] = info.build;
  out["executable"] = info.executable;
  out["log_path"] = info.log_path;
  out["restarts"] = info.restarts;
  out["pid"] = info.pid;
  out["last_error"] = info.last_error;
  out["started_ms"] = info.started_ms;
  out["ready_ms"] = info.ready_ms;
  return out;
}

}  // namespace sidecar
