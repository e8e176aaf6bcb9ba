#include "signin/completion_page.h"

namespace signin {

const std::string& completion_page() {
  static const std::string page = R"HTML(<!doctype html>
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
<main>
  <h1>Cue ready.</h1>
  <p id="status">Returning to HalcyraAI…</p>
</main>
<script>
(function () {
  var query = new URLSearchParams(window.location.search);
  var fragment = new URLSearchParams(window.location.hash.replace(/^#/, ""));
  var code = query.get("code") || fragment.get("code") || "";
  var accessToken = fragment.get("access_token") || query.get("access_token") || "";
  var refreshToken = fragment.get("refresh_token") || query.get("refresh_token") || "";
  var error = query.get("error_description") || query.get("error") || fragment.get("error") || "";
  var status = document.getElementById("status");
  fetch("/session", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code: code, access_token: accessToken, refresh_token: refreshToken, error: error })
  }).then(function () {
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

}  // namespace signin
