// Turning raw bytes (a socket read, a file-system path) into valid UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct Utf8Error {
  size_t index = 0;             // where the first bad sequence starts
  size_t length = 0;            // its bytes; 0 when the input ends inside a sequence
  std::string message() const;  // "invalid utf-8 sequence of 1 bytes from index 3"
};

// The first ill-formed sequence, or nullopt for valid UTF-8.
std::optional<Utf8Error> first_utf8_error(std::string_view bytes);

// Copies `bytes`, replacing every ill-formed sequence (a stray continuation
// byte, a truncated sequence, an overlong form, a surrogate, a value above
// U+10FFFF) with U+FFFD. A truncated sequence becomes one replacement
// character however many of its bytes were present.
inline std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const unsigned char next = byte(i + taken);
      const unsigned char min = taken == 1 ? low : 0x80;
      const unsigned char max = taken == 1 ? high : 0xBF;
      if (next < min || next > max) break;
      ++taken;
    }
    if (taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

}  // namespace common
