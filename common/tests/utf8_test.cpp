/*
 * Checks first_utf8_error and utf8_lossy on the same inputs: valid text gives no error and comes
 * back unchanged, while broken text gives the position of its first bad sequence and one U+FFFD
 * for each bad sequence.
 */
#include "halcyra/common/utf8.h"

#include <gtest/gtest.h>

namespace common {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, ValidTextPassesUnchanged) {
  // The last string holds U+FFFF and U+10FFFF, the highest code points of three and four bytes.
  for (const char* text : {"", "plain ascii", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"}) {
    EXPECT_FALSE(first_utf8_error(text)) << text;
    EXPECT_EQ(utf8_lossy(text), text);
  }
}

TEST(Utf8, FindsTheFirstBadSequenceAndReplacesEachWithOneMark) {
  struct Case {
    std::string bytes;
    std::string message;
    std::string lossy;
  };
  // ED allows only 80 to 9F as its second byte, so ED, A0 and 80 fail one by one and give three
  // marks. E2 82 is a fitting start, so it gets a single mark. Literals are split where a
  // following letter would be read as another hex digit.
  const Case cases[] = {
      {"ab\xFF"
       "c",
       "invalid utf-8 sequence of 1 bytes from index 2", "ab" + kReplacement + "c"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", kReplacement + kReplacement},  // overlong
      {"x\xED\xA0\x80y", "invalid utf-8 sequence of 1 bytes from index 1",                          // a surrogate
       "x" + kReplacement + kReplacement + kReplacement + "y"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0",  // past U+10FFFF
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 0", kReplacement + "A"},
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0", kReplacement},
      {"ok\xC3", "incomplete utf-8 byte sequence from index 2", "ok" + kReplacement},
  };
  for (const auto& c : cases) {
    auto error = first_utf8_error(c.bytes);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.message;
  }
}

}  // namespace
}  // namespace common
