/*
 * Checks the exact JSON written for a ready record, that it reads back equal, and which faults
 * reject the record and which only empty a member.
 */
#include "halcyra/common/ready_record.h"

#include <gtest/gtest.h>

namespace {

// What the service writes is what the shell reads, member order included.
TEST(ReadyRecord, WrittenTextReadsBackAndKeepsItsMemberOrder) {
  const common::ReadyRecord record{41000, 41001, "1.4.0", common::kReadyProtocol, "abc123"};
  const std::string text = common::ready_record_json(record);
  // The literal 2 also pins kReadyProtocol, so a change to that constant needs a change here.
  EXPECT_EQ(text, R"({"http_port":41000,"ws_port":41001,"version":"1.4.0","protocol":2,"build":"abc123"})");
  EXPECT_EQ(common::parse_ready_record("  " + text + "\n"), record);
}

TEST(ReadyRecord, UnusablePortsAreNoRecordAndOutOfRangeMembersCountAsMissing) {
  for (const char* text : {R"({"http_port":0,"ws_port":2})", R"({"http_port":65536,"ws_port":2})",
                           R"({"http_port":-1,"ws_port":2})", R"({"ws_port":2})", "[1,2]", "junk", ""})
    EXPECT_EQ(common::parse_ready_record(text), std::nullopt) << text;
  // 4294967296 is one more than uint32_t can hold and the version is not a string, yet the two
  // valid ports keep the record.
  auto record = common::parse_ready_record(R"({"http_port":1,"ws_port":2,"protocol":4294967296,"version":7})");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->protocol, 0u);
  EXPECT_EQ(record->version, "");
}

}  // namespace
