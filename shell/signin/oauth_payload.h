// The browser sign-in result the receiver hands to the UI.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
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

// A result as the completion page posts it: the attempt's state beside the
// payload.
struct PostedResult {
  OAuthPayload payload;
  std::optional<std::string> state;  // absent when the body has no string "state"
};

// Reads a posted body: "code" and "error", when JSON strings, fill their
// fields, and "state" the state. Tokens are never taken from the browser: the
// UI gets them only by exchanging the code with its own PKCE verifier, so a
// page that sends the browser here with someone else's tokens achieves
// nothing. A body that is not a JSON object yields empty fields and no state.
PostedResult posted_result(std::string_view body);

}  // namespace signin
