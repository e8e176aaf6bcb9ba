// What the service announces once both ports are bound.
#pragma once

#include <cstdint>
#include <string>

namespace audio_service {

inline constexpr int protocol_level = 2;
inline constexpr const char* ready_prefix = "HALCYRA_READY ";

struct ReadyRecord {
  std::uint16_t http_port = 0;
  std::uint16_t ws_port = 0;
  std::string version;
  std::string build;
};

// One compact JSON object: http_port, ws_port, version, protocol, build.
std::string ready_record_json(const ReadyRecord& record);

}  // namespace audio_service
