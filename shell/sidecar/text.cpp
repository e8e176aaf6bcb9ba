#include "sidecar/text.h"

#include <cstdint>

namespace sidecar {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the valid sequence starting at `i`, or 0 if it is invalid.
size_t valid_sequence_length(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = at(i);
  if (b < 0x80) return 1;
  size_t len = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  if ((b & 0xE0) == 0xC0) len = 2, min = 0x80, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) len = 3, min = 0x800, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) len = 4, min = 0x10000, cp = b & 0x07;
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (!is_continuation(at(i + k))) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode's range are invalid.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t len = valid_sequence_length(bytes, i);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      // One replacement per broken sequence, not per stray continuation byte.
      while (i < bytes.size() && is_continuation(static_cast<uint8_t>(bytes[i]))) ++i;
      continue;
    }
    out.append(bytes.substr(i, len));
    i += len;
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace sidecar
