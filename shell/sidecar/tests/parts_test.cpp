#include <gtest/gtest.h>

#include "harness.h"
#include "sidecar/service_info.h"
#include "sidecar/service_log.h"
#include "sidecar/text.h"

namespace sidecar::testing {
namespace {

TEST(ServiceInfoJson, KeysComeInTheirFixedOrder) {
  ServiceInfo info;
  info.state = "ready";
  info.http_port = 1;
  std::vector<std::string> keys;
  auto json = to_ordered_json(info);
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "http_port", "ws_port", "token", "version", "protocol", "mode",
                                            "build", "executable", "log_path", "restarts", "pid", "last_error",
                                            "started_ms", "ready_ms"}));
  EXPECT_EQ(to_json(info), nlohmann::json::parse(to_ordered_json(info).dump()));
}

TEST(DecodeUtf8Lossy, ReplacesEachBrokenSequence) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x8E\xA4 mic", "\xF0\x9F\x8E\xA4 mic"},
      {"\xA9tail", r + "tail"},                  // a tail cut through a character
      {"end\xE2\x82", "end" + r},                // a character cut at the end
      {"\xC0\xAF", r},                           // overlong
      {"\xED\xA0\x80", r},                       // surrogate
      {"a\xFF" "b", "a" + r + "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(ServiceLog, TailIsTheLastBytesTrimmed) {
  Tree tree;
  struct Case {
    std::string content, tail;
  };
  const Case cases[] = {
      {"", ""},
      {"  short last words\n\n", "short last words"},
      {std::string(5000, 'a') + std::string(1200, 'b'), std::string(1200, 'b')},
      {std::string(5000, 'a') + "\xC3\xA9" + std::string(1199, 'b'), "\xEF\xBF\xBD" + std::string(1199, 'b')},
  };
  for (const auto& c : cases) {
    write_file(tree.log(), c.content);
    EXPECT_EQ(service_log_tail(tree.log()), c.tail);
  }
  EXPECT_EQ(service_log_tail(tree.root / "absent.log"), "");
}

TEST(ServiceLog, RotatesOnlyAboveFiveMebibytes) {
  for (uint64_t size : {kLogRotateBytes, kLogRotateBytes + 1}) {
    Tree tree;
    fs::path dir = tree.log().parent_path();
    write_file(tree.log(), std::string(size, 'x'));
    write_file(dir / "audio-service.1.log", "older");
    rotate_service_log(dir);
    bool rotated = size > kLogRotateBytes;
    EXPECT_EQ(fs::exists(tree.log()), !rotated) << size;
    EXPECT_EQ(fs::file_size(dir / "audio-service.1.log"), rotated ? size : 5u) << size;
  }
}

}  // namespace
}  // namespace sidecar::testing
