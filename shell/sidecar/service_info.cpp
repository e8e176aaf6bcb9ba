#include "sidecar/service_info.h"

namespace sidecar {
namespace {

template <class Json>
Json build(const ServiceInfo& info) {
  Json out = Json::object();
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

}  // namespace

nlohmann::ordered_json to_ordered_json(const ServiceInfo& info) { return build<nlohmann::ordered_json>(info); }

nlohmann::json to_json(const ServiceInfo& info) { return build<nlohmann::json>(info); }

}  // namespace sidecar
