#include <gtest/gtest.h>

#include "harness.h"
#include "sidecar/service_info.h"
#include "sidecar/service_log.h"

namespace sidecar::testing {
namespace {

TEST(ServiceInfoJson, KeysComeInTheirFixedOrder) {
  ServiceInfo info;
  info.state = "ready";
  info.http_port = 1;
  std::vector<std::string> keys;
  auto json = to_json(info);
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "http_port", "ws_port", "token", "version", "protocol", "mode",
                                            "build", "executable", "log_path", "restarts", "pid", "last_error",
                                            "started_ms", "ready_ms"}));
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
