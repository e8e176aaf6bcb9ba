#include "sidecar/ready_record.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "capture/helper_command.h"

namespace sidecar {
namespace {

// A non-negative integer no larger than `max`, else 0. Values out of range
// count as missing rather than being wrapped onto some other port.
uint64_t bounded_integer(const nlohmann::json& object, const char* key, uint64_t max) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    return v <= max ? v : 0;
  }
  if (it->is_number_integer()) {
    auto v = it->get<int64_t>();
    return v >= 0 && static_cast<uint64_t>(v) <= max ? static_cast<uint64_t>(v) : 0;
  }
  return 0;
}

std::string string_or_empty(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<ReadyRecord> parse_ready_record(std::string_view text) {
  auto parsed = nlohmann::json::parse(macos::trim_white_space(text), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  ReadyRecord record;
  record.http_port = static_cast<uint16_t>(bounded_integer(parsed, "http_port", 65535));
  record.ws_port = static_cast<uint16_t>(bounded_integer(parsed, "ws_port", 65535));
  if (record.http_port == 0 || record.ws_port == 0) return std::nullopt;
  record.version = string_or_empty(parsed, "version");
  record.build = string_or_empty(parsed, "build");
  record.protocol = static_cast<uint32_t>(bounded_integer(parsed, "protocol", std::numeric_limits<uint32_t>::max()));
  return record;
}

std::string protocol_complaint(uint32_t protocol) {
  if (protocol == kExpectedProtocol) return {};
  return "Audio service protocol " + std::to_string(protocol) +
         " does not match the app (expected 2). Reinstall HalcyraAI.";
}

}  // namespace sidecar
