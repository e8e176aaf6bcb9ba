/*
 * Serializes the ports, version, protocol level and build with ordered_json, so the keys keep the
 * order they are assigned in.
 */
#include "core/ready_record.h"

#include <nlohmann/json.hpp>

namespace audio_service {

std::string ready_record_json(const ReadyRecord& record) {
  nlohmann::ordered_json json;
  json["http_port"] = record.http_port;
  json["ws_port"] = record.ws_port;
  json["version"] = record.version;
  json["protocol"] = protocol_level;
  json["build"] = record.build;
  return json.dump();
}

}  // namespace audio_service
