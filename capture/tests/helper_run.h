// Running the built halcyra-capture in tests.
#pragma once

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "halcyra/common/process.h"

namespace test_support {

// A helper that ends without reading its input must fail our write, not kill us.
[[maybe_unused]] inline const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

inline std::string helper_executable() { return HALCYRA_CAPTURE_HELPER; }

// The current environment with `changes` applied ("KEY=value" sets, "KEY" removes).
inline std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> env = common::current_environment();
  for (const std::string& change : changes) {
    const std::string key = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, key.size() + 1, key + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

inline common::RunResult run_helper(std::vector<std::string> words, std::string_view input = {},
                                    std::optional<std::vector<std::string>> env = std::nullopt) {
  words.insert(words.begin(), helper_executable());
  return common::run_and_capture(std::move(words), input, std::move(env));
}

// Services the tests need: missing ones fail the test under `make test`
// (HALCYRA_REQUIRE_SERVICES=1) and skip it elsewhere.
inline bool services_required() {
  const char* required = std::getenv("HALCYRA_REQUIRE_SERVICES");
  return required && std::string(required) == "1";
}

}  // namespace test_support

#define HALCYRA_NEED_SERVICE(available, what)                \
  do {                                                       \
    if (!(available)) {                                      \
      if (test_support::services_required()) FAIL() << what; \
      GTEST_SKIP() << what;                                  \
    }                                                        \
  } while (0)
