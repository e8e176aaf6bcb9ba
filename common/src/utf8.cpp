#include "halcyra/common/utf8.h"

namespace common {
namespace {

struct Sequence {
  bool valid;
  size_t length;    // bytes it takes up; an invalid one is replaced by one U+FFFD
  bool incomplete;  // the input ended before the sequence did
};

// Reads one sequence from the start of `s`. An invalid one takes up its lead
// byte and the continuation bytes that still fit it (the usual "maximal
// subpart" rule), so the text after it is kept.
Sequence next_sequence(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {true, 1, false};
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead == 0xE0)
    length = 3, low = 0xA0;
  else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
    length = 3;
  else if (lead == 0xED)
    length = 3, high = 0x9F;
  else if (lead == 0xF0)
    length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = 4;
  else if (lead == 0xF4)
    length = 4, high = 0x8F;
  else
    return {false, 1, false};
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {false, i, true};
    const unsigned char min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
    if (byte(i) < min || byte(i) > max) return {false, i, false};
  }
  return {true, length, false};
}

}  // namespace

std::string Utf8Error::message() const {
  if (length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(index);
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
}

std::optional<Utf8Error> first_utf8_error(std::string_view bytes) {
  for (size_t index = 0; index < bytes.size();) {
    const Sequence sequence = next_sequence(bytes.substr(index));
    if (!sequence.valid) return Utf8Error{index, sequence.incomplete ? 0 : sequence.length};
    index += sequence.length;
  }
  return std::nullopt;
}

}  // namespace common
