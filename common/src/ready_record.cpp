/*
 * Turns a ReadyRecord into compact JSON text and reads such text back. Reading allows whitespace
 * around the text and treats a member of the wrong type or out of range as missing. Only text that
 * is not an object, or a port that comes out as 0, rejects the whole record.
 */
#include "halcyra/common/ready_record.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace common {
namespace {

// Returns 0 for a missing, mistyped or out-of-range member, so callers cannot tell these from a
// real 0. With max 65535, 65536 gives 0 and is not wrapped.
uint64_t bounded_integer(const nlohmann::json& object, const char* key, uint64_t max) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    return v <= max ? v : 0;
  }
  if (it->is_number_integer()) {
    auto v = it->get<int64_t>();
    // The sign is tested before the cast, because -1 as uint64_t would be a huge number.
    return v >= 0 && static_cast<uint64_t>(v) <= max ? static_cast<uint64_t>(v) : 0;
  }
  return 0;
}

std::string string_or_empty(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string_view trimmed(std::string_view text) {
  const char* space = " \t\n\r\f\v";
  const size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}  // namespace

std::string ready_record_json(const ReadyRecord& record) {
  // ordered_json keeps insertion order; plain json would sort the members by name.
  nlohmann::ordered_json json;
  json["http_port"] = record.http_port;
  json["ws_port"] = record.ws_port;
  json["version"] = record.version;
  json["protocol"] = record.protocol;
  json["build"] = record.build;
  return json.dump();
}

std::optional<ReadyRecord> parse_ready_record(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object.
  auto parsed = nlohmann::json::parse(trimmed(text), nullptr, /*allow_exceptions=*/false);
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

}  // namespace common
