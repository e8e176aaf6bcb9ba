/*
 * Turns sign-in results into JSON for the UI and reads the JSON the completion page posts.
 */
#include "signin/oauth_payload.h"

namespace signin {

nlohmann::ordered_json to_json(const OAuthPayload& payload) {
  nlohmann::ordered_json out;
  out["code"] = payload.code;
  out["access_token"] = payload.access_token;
  out["refresh_token"] = payload.refresh_token;
  out["error"] = payload.error;
  return out;
}

PostedResult posted_result(std::string_view body) {
  PostedResult result;
  // With exceptions off, malformed text yields a discarded value, which is not an object and
  // leaves by the same return as an array or a number.
  const auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return result;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    // A wrong type counts as missing: {"code": 5} leaves the code empty.
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  result.payload.code = text("code").value_or("");
  result.payload.error = text("error").value_or("");
  result.state = text("state");
  return result;
}

}  // namespace signin
