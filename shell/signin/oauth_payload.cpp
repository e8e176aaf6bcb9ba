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

OAuthPayload payload_from_body(std::string_view body) {
  OAuthPayload payload;
  const auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return payload;
  const auto take = [&](const char* key, std::string& field) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) field = it->get<std::string>();
  };
  take("code", payload.code);
  take("access_token", payload.access_token);
  take("refresh_token", payload.refresh_token);
  take("error", payload.error);
  return payload;
}

}  // namespace signin
