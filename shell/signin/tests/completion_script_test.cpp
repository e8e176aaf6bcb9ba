// Runs the completion page's script in Node with a stand-in browser and checks
// what it posts back for each shape of redirect the identity provider uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "halcyra/common/process.h"
#include "signin/completion_page.h"
#include "signin/request.h"

namespace {

using nlohmann::json;

// Feeds the completion page's inline script and a table of redirect addresses to a Node process,
// then compares what comes back with the expected post, status text and window state. The script
// is cut out of the page's own HTML, so the text under test is the text a browser would run.
// Script and cases go in as one JSON document on stdin; one result per case comes back on stdout
// in the same order, and the two lists are matched by index. Without Node on PATH the test is
// skipped.
std::string find_node() {
  const char* path = std::getenv("PATH");
  // Building a stream from a null pointer is undefined, so an unset PATH becomes an empty string,
  // which yields no directories and the result "".
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    auto candidate = std::filesystem::path(dir) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::string page_script() {
  const std::string& page = signin::completion_page();
  size_t start = page.find("<script>");
  size_t end = page.find("</script>");
  if (start == std::string::npos || end == std::string::npos) return "";
  // Skips the eight characters of the opening tag, so the text handed to Node starts with the
  // script itself.
  start += std::string("<script>").size();
  return page.substr(start, end - start);
}

// Loads each address into a fresh stand-in window, runs the script, and
// reports the request it made and the status text it left.
constexpr const char* kHarness = R"JS(
const vm = require("vm");
const { script, cases } = JSON.parse(require("fs").readFileSync(0, "utf8"));
(async () => {
  const results = [];
  for (const { url, fetch_fails, refused } of cases) {
    const address = new URL(url);
    const status = { textContent: "" };
    let posted = null;
    let closed = false;
    const sandbox = {
      URLSearchParams,
      JSON,
      setTimeout: (fn, ms) => { if (ms === 250) fn(); },
      document: { getElementById: (id) => (id === "status" ? status : null) },
      window: { location: { search: address.search, hash: address.hash }, close: () => { closed = true; } },
      fetch: (path, init) => {
        posted = { path, method: init.method, content_type: init.headers["Content-Type"], body: JSON.parse(init.body) };
        return fetch_fails ? Promise.reject(new Error("offline")) : Promise.resolve({ ok: !refused, status: refused ? 403 : 200 });
      },
    };
    vm.runInNewContext(script, sandbox);
    await new Promise((resolve) => setTimeout(resolve, 5));
    results.push({ posted, status: status.textContent, closed });
  }
  process.stdout.write(JSON.stringify(results));
})();
)JS";

// The flags come last and default to false, so most rows give only an address and a body; a row
// ending in "false, true" sets just the refusal.
struct ScriptCase {
  std::string url;
  json body;  // code, state, error
  bool fetch_fails = false;
  bool refused = false;  // the receiver answers 403
};

// Compared with the posted body as a whole object, so an additional member such as access_token
// would fail the case.
json body(const char* code, const char* state, const char* error) {
  return {{"code", code}, {"state", state}, {"error", error}};
}

TEST(CompletionScript, PostsTheRedirectsResultBackToTheReceiver) {
  std::string node = find_node();
  if (node.empty()) GTEST_SKIP() << "node is not on PATH";
  const std::string base = "http://127.0.0.1:40123/callback";
  const std::vector<ScriptCase> cases = {
      {base + "?state=s1&code=abc", body("abc", "s1", "")},
      {base + "?code=from-query&state=s1#code=from-fragment", body("from-query", "s1", "")},
      {base + "?state=s1#code=from-fragment", body("from-fragment", "s1", "")},
      // Tokens in the address are never sent on, and a state only counts from the query the app built.
      {base + "?access_token=qa&refresh_token=qr#access_token=fa&refresh_token=fr&state=s1", body("", "", "")},
      {base + "?state=s1&error=access_denied&error_description=User%20denied%20access",
       body("", "s1", "User denied access")},
      {base + "?error=access_denied#error=fragment_error", body("", "", "access_denied")},
      {base + "#error=server_error", body("", "", "server_error")},
      {base, body("", "", "")},
      {base + "?state=s1&code=abc", body("abc", "s1", ""), true},
      {base + "?state=wrong&code=abc", body("abc", "wrong", ""), false, true},
  };
  json input = {{"script", page_script()}, {"cases", json::array()}};
  for (const auto& c : cases)
    input["cases"].push_back({{"url", c.url}, {"fetch_fails", c.fetch_fails}, {"refused", c.refused}});

  common::RunResult run = common::run_and_capture({node, "-e", kHarness}, input.dump());
  ASSERT_TRUE(run.status.success()) << run.err;
  json results = json::parse(run.out);
  // Checked before the loop because results and cases are paired by index.
  ASSERT_EQ(results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const json& result = results[i];
    SCOPED_TRACE(cases[i].url);
    // The harness leaves posted null when the script never calls fetch; stopping here keeps the
    // lookups below from throwing on a null value.
    ASSERT_TRUE(result["posted"].is_object());
    EXPECT_EQ(result["posted"]["path"], "/session");
    EXPECT_EQ(result["posted"]["method"], "POST");
    EXPECT_EQ(result["posted"]["content_type"], "application/json");
    EXPECT_EQ(result["posted"]["body"], cases[i].body);
    // The three branches need one pointer type, so the string_view gives its data(); it views a
    // whole string literal, which ends in a null character.
    const char* status = cases[i].fetch_fails ? "Something went wrong."
                         : cases[i].refused   ? signin::kRefusedText.data()
                                              : "Signed in! Closing...";
    EXPECT_EQ(result["status"], status);
    // The harness runs 250 ms timers at once and drops other delays, so a close is seen without
    // real waiting.
    EXPECT_EQ(result["closed"], !cases[i].fetch_fails && !cases[i].refused);
  }
}

}  // namespace
