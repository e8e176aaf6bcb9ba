/*
 * Checks the helpers that work without a running service: the JSON form of the service state,
 * reading and rotating the log, and choosing a private temporary folder. The log and folder tests
 * work on real files inside a Tree, and most are tables of cases run through one shared body. The
 * rotation and folder loops build a new Tree per case, because each case leaves files that would
 * change the next one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "harness.h"
#include "sidecar/service_info.h"
#include "sidecar/service_log.h"
#include "sidecar/temp_folder.h"

namespace sidecar::testing {
namespace {

TEST(ServiceInfoJson, KeysComeInTheirFixedOrder) {
  ServiceInfo info;
  info.state = "ready";
  info.http_port = 1;
  std::vector<std::string> keys;
  auto json = to_json(info);
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Comparing vectors makes the order part of the check; a set would accept the same keys
  // shuffled.
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "http_port", "ws_port", "token", "version", "protocol", "mode",
                                            "build", "executable", "log_path", "restarts", "pid", "last_error",
                                            "started_ms", "ready_ms"}));
}

TEST(ServiceLog, TailIsTheLastBytesTrimmed) {
  Tree tree;
  struct Case {
    std::string content, tail;
  };
  // The last case is 5000 + 2 + 1199 = 6201 bytes, so a 1200-byte tail starts on the second byte
  // of the two-byte character. That lone byte becomes one three-byte replacement character, and
  // the result is 1202 bytes long.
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
    // Rotation replaces the older file, so its size becomes that of the old log; without rotation
    // it keeps the 5 bytes of "older".
    EXPECT_EQ(fs::file_size(dir / "audio-service.1.log"), rotated ? size : 5u) << size;
  }
}

TEST(PrivateTempFolder, SharedFolderIsUsedOnlyWhenItIsOursAndClosed) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    bool shared_used;
    bool needs_root = false;  // to hand a folder to another user
  };
  const Case cases[] = {
      {"absent: created private", [](const fs::path&) {}, true},
      {"ours and closed",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::owner_all);
       },
       true},
      {"writable by others",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::all);
       },
       false},
      {"someone else's",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::owner_all);
         ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
       },
       false, true},
      {"a link to elsewhere",
       [](const fs::path& f) {
         fs::create_directory(f.parent_path() / "elsewhere");
         fs::permissions(f.parent_path() / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(f.parent_path() / "elsewhere", f);
       },
       false},
  };
  for (const auto& c : cases) {
    // Without root the chown in the case's prepare step would fail its assertion, so the case is
    // skipped.
    if (c.needs_root && ::geteuid() != 0) continue;
    Tree tree;
    fs::path shared = tree.root / "HalcyraGlass";
    c.prepare(shared);
    fs::path chosen = private_temp_folder(tree.root);
    EXPECT_EQ(chosen == shared, c.shared_used) << c.what;
    struct stat st {};
    // lstat does not follow links, so a chosen path that is itself a link fails the directory
    // check below. These checks also cover the fallback folder.
    ASSERT_EQ(::lstat(chosen.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
    EXPECT_EQ(st.st_mode & 077, 0u) << c.what;
  }
}

}  // namespace
}  // namespace sidecar::testing
