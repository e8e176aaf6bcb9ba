// What the sign-in receiver answers to one request. Pure: bytes in, bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signin/oauth_payload.h"

namespace signin {

// The most the receiver reads of one request.
inline constexpr size_t kMaxRequestBytes = 8192;

// The answer to an accepted result post, exactly.
inline constexpr std::string_view kResultAccepted =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
    "{\"ok\":true}";
// The answer to a result posted by a page other than the one this receiver
// served, or without the state of this sign-in attempt.
inline constexpr std::string_view kResultRefused =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"
    "{\"ok\":false}";

// What the user reads when a browser brings a sign-in result this receiver
// did not ask for (another site's redirect, a stale or forged link).
inline constexpr std::string_view kRefusedText =
    "This sign-in was not started by HalcyraAI, so it was not used. Start it again from the app.";

// The receiver a request arrived at: its port and the state the UI made for
// this sign-in attempt, which the redirect address carries back.
struct ReceiverIdentity {
  uint16_t port = 0;
  std::string state;
};

struct RequestOutcome {
  std::string response;                 // bytes to write back
  std::optional<OAuthPayload> payload;  // a result for the waiter
};

// Handles the request `bytes` read from a connection to `receiver`.
// "POST /session" carries a result, which reaches the waiter only with the
// attempt's state; every other request whose address carries that state gets
// the completion page, and any request without it the refusal page.
RequestOutcome handle_request(std::string_view bytes, const ReceiverIdentity& receiver);

// Whether `state` can travel as a query value unescaped and is long enough
// not to be guessed: 16 to 256 of the characters A-Z a-z 0-9 - . _ ~.
bool state_well_formed(std::string_view state);

// The value of the query parameter `name` in the request line's target,
// percent-decoded; nullopt when the target has no such parameter.
std::optional<std::string> query_value(std::string_view text, std::string_view name);

// The text after the first blank line, up to the next blank line or the end.
std::string_view request_body(std::string_view text);

// Whether a result post may reach the waiter. Only the completion page served
// from "http://127.0.0.1:{port}" is a legitimate sender; browsers attach its
// Origin to its post. A post naming any other Origin (including "null") comes
// from a foreign page and is refused. A post without Origin cannot come from a
// web page (browsers send Origin with every POST) but only from a program on
// this machine, which could equally impersonate the page; it is accepted.
bool sender_allowed(std::string_view text, uint16_t port);

// Whether `bytes` hold a whole request: the header block has ended and, when
// it names a Content-Length, that many body bytes have arrived. Lets the
// reader stop early instead of waiting for more that will never come.
bool request_complete(std::string_view bytes);

}  // namespace signin
