/*
 * Checks that percent_decode turns complete escapes into bytes, keeps incomplete or non-hex ones
 * as written, and makes a plus sign a space only under PlusSign::space.
 */
#include "halcyra/common/percent_decoding.h"

#include <gtest/gtest.h>

namespace {

using common::PlusSign;

TEST(PercentDecode, WellFormedEscapesOnlyAndPlusByContext) {
  struct Case {
    const char* in;
    PlusSign plus;
    // A std::string can hold the NUL byte that %00 yields; a C string would end there.
    std::string out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a%20b", PlusSign::literal, "a b"},
           {"%41%4a%4A", PlusSign::literal, "AJJ"},
           {"a+b", PlusSign::literal, "a+b"},
           {"a+b%2B", PlusSign::space, "a b+"},
           {"%", PlusSign::literal, "%"},
           {"%4", PlusSign::literal, "%4"},
           {"%zz%41", PlusSign::literal, "%zzA"},
           {"end%41", PlusSign::literal, "endA"},
           {"%00", PlusSign::literal, std::string(1, '\0')},
       })
    EXPECT_EQ(common::percent_decode(c.in, c.plus), c.out) << c.in;
}

}  // namespace
