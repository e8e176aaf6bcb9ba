/*
 * Compares base64_encode with fixed vectors, then decodes its output again for every length from 0
 * to 600 bytes, which covers all three padding cases.
 */
#include "halcyra/common/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// Decoding for the round trip only.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    // A letter's position in the alphabet is its six-bit value. For "Zg==", Z is 25 and g is 32,
    // so group is 25 * 64 + 32 = 1632 with 12 bits; shifted right by 4 that is 102, the letter f.
    group = group << 6 | static_cast<uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return out;
}

TEST(Base64Encode, MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},  // the two last letters of the alphabet
      {std::string("\xff\xfe", 2), "//4="},      // high bytes are not sign-extended
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(common::base64_encode(bytes), text) << text;
}

TEST(Base64Encode, NBytesGiveFourCharactersPerStartedTripleAndDecodeBack) {
  std::string bytes;
  for (int n = 0; n <= 600; ++n) {
    std::string text = common::base64_encode(bytes);
    // Adding 2 rounds up to whole triples: 4 bytes give 4 * (6 / 3) = 8 characters.
    EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3)) << n;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    ASSERT_EQ(base64_decode(text), bytes) << n;
    // As 37 is odd, the values pass through all 256 bytes before they repeat.
    bytes += static_cast<char>(n * 37 + 11);
  }
}

}  // namespace
