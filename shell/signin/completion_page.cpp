/*
 * Builds the two HTML pages the receiver can answer with. Both begin with the same head, are
 * assembled on the first call and are then returned by reference for the rest of the run. The
 * completion page's script picks the result out of its own address, posts it as JSON to /session
 * and shows a text that depends on the answer.
 */
#include "signin/completion_page.h"

#include "signin/request.h"

namespace signin {
namespace {

// Stops just after the opening body tag, so a page built on it must add its content and the
// closing body and html tags.
const char* const kHead = R"HTML(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>HalcyraAI</title>
<style>
  body {
    margin: 0;
    min-height: 100vh;
    display: flex;
    align-items: center;
    justify-content: center;
    font-family: Georgia, serif;
    background: #E8EEF4;
    color: #1B2C3D;
  }
  main { text-align: center; }
  p { font-family: "Segoe UI", sans-serif; color: #5A7388; }
</style>
</head>
<body>
)HTML";

}  // namespace

// The code and the error travel back with the state the app put into the
// redirect address; tokens in the address are not the app's and are ignored.
const std::string& completion_page() {
  // The raw string is split to splice kRefusedText into a JavaScript string literal, so that text
  // must hold no double quote, backslash or line break. In the script the query wins over the
  // fragment for code and error, while state is read from the query alone.
  static const std::string page = std::string(kHead) + R"HTML(<main>
  <h1>Cue ready.</h1>
  <p id="status">Returning to HalcyraAI…</p>
</main>
<script>
(function () {
  var query = new URLSearchParams(window.location.search);
  var fragment = new URLSearchParams(window.location.hash.replace(/^#/, ""));
  var code = query.get("code") || fragment.get("code") || "";
  var state = query.get("state") || "";
  var error = query.get("error_description") || query.get("error") || fragment.get("error") || "";
  var status = document.getElementById("status");
  fetch("/session", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code: code, state: state, error: error })
  }).then(function (response) {
    if (!response.ok) {
      status.textContent = ")HTML" +
                                  std::string(kRefusedText) +
                                  R"HTML(";
      return;
    }
    status.textContent = "Signed in! Closing...";
    setTimeout(function () {
      try { window.close(); } catch (e) {}
    }, 250);
  }, function () {
    status.textContent = "Something went wrong.";
  });
})();
</script>
</body>
</html>
)HTML";
  return page;
}

const std::string& refusal_page() {
  // Here the same text lands in HTML, so it must not contain markup characters either.
  static const std::string page = std::string(kHead) + "<main>\n  <h1>Sign-in not used.</h1>\n  <p id=\"status\">" +
                                  std::string(kRefusedText) + "</p>\n</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace signin
