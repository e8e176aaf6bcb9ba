/*
 * Computes the status record from the request flag alone and turns records into JSON. The same
 * flag gives an equal record each time, so the component's comparison with the last record finds a
 * difference only when the request has changed or nothing was computed before.
 */
#include "exclusion/capture_status.h"

namespace exclusion {

CaptureStatus status_for(bool requested) {
  CaptureStatus status;
  status.requested = requested;
  status.applied = false;
  status.mode = requested ? "unsupported" : "none";
  status.supported = false;
  status.os_build = 0;
  status.remote_session = false;
  status.warning = requested ? kUnsupportedWarning : "";
  // The struct's default is 0, so even the record for false differs from an empty one and the
  // first computation gets announced.
  status.opacity_percent = 100;
  status.opacity_reverted = false;
  return status;
}

nlohmann::ordered_json to_json(const WindowAffinity& affinity) {
  // ordered_json keeps insertion order, so the order of these assignments is the order in the
  // text.
  nlohmann::ordered_json out;
  out["label"] = affinity.label;
  out["affinity"] = affinity.affinity;
  out["ok"] = affinity.ok;
  out["error"] = affinity.error;
  return out;
}

nlohmann::ordered_json to_json(const CaptureStatus& status) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const auto& window : status.windows) windows.push_back(to_json(window));
  nlohmann::ordered_json out;
  out["requested"] = status.requested;
  out["applied"] = status.applied;
  out["mode"] = status.mode;
  out["supported"] = status.supported;
  out["os_build"] = status.os_build;
  out["remote_session"] = status.remote_session;
  out["windows"] = std::move(windows);
  out["warning"] = status.warning;
  out["opacity_percent"] = status.opacity_percent;
  out["opacity_reverted"] = status.opacity_reverted;
  return out;
}

}  // namespace exclusion
