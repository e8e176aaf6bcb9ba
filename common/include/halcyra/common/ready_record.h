// The audio service's ready record: the one contract between the service,
// which announces it once both its ports are bound, and the shell, which
// reads it from the ready file or from a "HALCYRA_READY {json}" line on the
// service's standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The protocol level both sides speak.
inline constexpr std::uint32_t kReadyProtocol = 2;
// The prefix of the ready line on the service's standard output.
inline constexpr const char* kReadyPrefix = "HALCYRA_READY ";
// The environment variable that names the ready file.
inline constexpr const char* kReadyFileVariable = "HALCYRA_READY_FILE";

struct ReadyRecord {
  std::uint16_t http_port = 0;
  std::uint16_t ws_port = 0;
  std::string version;
  std::uint32_t protocol = kReadyProtocol;
  std::string build;
  bool operator==(const ReadyRecord&) const = default;
};

// One compact JSON object, members in the order http_port, ws_port, version,
// protocol, build.
std::string ready_record_json(const ReadyRecord& record);

// The record in `text` (white space around it ignored), or nothing when it is
// not a JSON object with two usable ports (1 to 65535). A member out of range
// counts as missing rather than being wrapped onto another value.
std::optional<ReadyRecord> parse_ready_record(std::string_view text);

}  // namespace common
