// The record the audio service announces once it listens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sidecar {

inline constexpr uint32_t kExpectedProtocol = 2;

struct ReadyRecord {
  uint16_t http_port = 0;
  uint16_t ws_port = 0;
  std::string version;
  uint32_t protocol = 0;
  std::string build;
};

// The record in `text`, or nothing when it is not a JSON object with two
// usable ports (1 to 65535).
std::optional<ReadyRecord> parse_ready_record(std::string_view text);

// Empty for the expected protocol, otherwise the complaint shown to the user.
std::string protocol_complaint(uint32_t protocol);

}  // namespace sidecar
