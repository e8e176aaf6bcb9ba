// The browser sign-in result the receiver hands to the UI.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace signin {

// Each field is empty when the browser did not send it.
struct OAuthPayload {
  std::string code;
  std::string access_token;
  std::string refresh_token;
  std::string error;
  bool operator==(const OAuthPayload&) const = default;
};

// Members in the order code, access_token, refresh_token, error.
nlohmann::ordered_json to_json(const OAuthPayload& payload);

// Reads a posted body: each of the four members that is a JSON string fills
// its field; a body that is not a JSON object yields four empty fields.
OAuthPayload payload_from_body(std::string_view body);

}  // namespace signin
