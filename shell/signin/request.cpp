/*
 * Decides the answer to one HTTP request from its bytes alone, without touching a socket.
 * handle_request() sorts a request into a result post, which must pass the origin and state checks
 * before its payload is handed on, or a page request, which gets the completion page only if its
 * query carries the state. request_complete() serves the reading loop instead and tells it when to
 * stop. The header and body helpers return views into the request text, which must outlive them.
 */
#include "signin/request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "halcyra/common/utf8.h"
#include "signin/completion_page.h"

namespace signin {
namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kResultPrefix = "POST /session";

bool iequals(std::string_view a, std::string_view b) {
  // The casts are needed: std::tolower is undefined for negative char values, which bytes from
  // 0x80 up can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Values of every header called `name` (case-insensitive) in the header block.
std::vector<std::string_view> header_values(std::string_view text, std::string_view name) {
  // With no blank line find() gives npos and the whole text is searched, so the headers of a
  // cut-off request still count.
  std::string_view head = text.substr(0, std::min(text.find(kBlankLine), text.size()));
  std::vector<std::string_view> values;
  size_t line_start = head.find("\r\n");  // skip the request line
  while (line_start != std::string_view::npos) {
    line_start += 2;
    size_t line_end = head.find("\r\n", line_start);
    std::string_view line =
        head.substr(line_start, line_end == std::string_view::npos ? head.npos : line_end - line_start);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && iequals(trim(line.substr(0, colon)), name)) {
      values.push_back(trim(line.substr(colon + 1)));
    }
    // Points at the line break that the next round skips; npos after the last line ends the loop.
    line_start = line_end;
  }
  return values;
}

std::string html_response(std::string_view status, const std::string& page) {
  // The length is in bytes, not characters: the "…" in the completion page counts as three.
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

// Compares without stopping at the first difference, so the time taken does
// not tell a guesser how much of the state it got right.
bool same_secret(std::string_view a, std::string_view b) {
  // Only a length mismatch returns early; equal lengths go through the whole loop.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return difference == 0;
}

bool state_matches(const std::optional<std::string>& given, const ReceiverIdentity& receiver) {
  // An empty receiver state matches nothing; otherwise a bare "state=" would pass.
  return given && !receiver.state.empty() && same_secret(*given, receiver.state);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits after it
// stays as it is, so "100%" is unchanged.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string_view request_body(std::string_view text) {
  size_t start = text.find(kBlankLine);
  if (start == std::string_view::npos) return {};
  std::string_view rest = text.substr(start + kBlankLine.size());
  // A further blank line ends the body. The page's JSON.stringify() output has no raw line breaks,
  // so it is not cut.
  return rest.substr(0, std::min(rest.find(kBlankLine), rest.size()));
}

bool sender_allowed(std::string_view text, uint16_t port) {
  const std::string own_origin = "http://127.0.0.1:" + std::to_string(port);
  // A request without an Origin header passes, leaving the decision to the state check; if there
  // are several, one foreign value is enough to refuse.
  for (std::string_view origin : header_values(text, "origin")) {
    if (origin != own_origin) return false;
  }
  return true;
}

bool request_complete(std::string_view bytes) {
  size_t head_end = bytes.find(kBlankLine);
  if (head_end == std::string_view::npos) return false;
  size_t received = bytes.size() - head_end - kBlankLine.size();
  for (std::string_view value : header_values(bytes, "content-length")) {
    size_t expected = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), expected);
    // The first fully numeric length decides: with 12 announced and 10 received the answer is
    // false. A value such as "12x", or one too large for size_t, is skipped.
    if (ec == std::errc() && end == value.data() + value.size()) return received >= expected;
  }
  // Without a usable length the request ends at its blank line.
  return true;
}

bool state_well_formed(std::string_view state) {
  // LoopbackSlot::start() insists on this before it binds a port. The permitted characters need no
  // percent-encoding, so the state survives the trip through the address unchanged.
  if (state.size() < 16 || state.size() > 256) return false;
  return std::all_of(state.begin(), state.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

std::optional<std::string> query_value(std::string_view text, std::string_view name) {
  // Only the request line is read: "GET /callback?state=abc HTTP/1.1" gives the target
  // "/callback?state=abc".
  std::string_view line = text.substr(0, std::min(text.find("\r\n"), text.size()));
  size_t target_start = line.find(' ');
  if (target_start == std::string_view::npos) return std::nullopt;
  std::string_view target = line.substr(target_start + 1);
  target = target.substr(0, std::min(target.find(' '), target.size()));
  target = target.substr(0, std::min(target.find('#'), target.size()));
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    std::string_view pair = query.substr(0, std::min(query.find('&'), query.size()));
    // The extra 1 drops the "&"; min() covers the last pair, which has none. An empty pair, as in
    // "&&", still removes one character, so the loop ends.
    query.remove_prefix(std::min(pair.size() + 1, query.size()));
    size_t equals = pair.find('=');
    std::string_view key = pair.substr(0, std::min(equals, pair.size()));
    if (percent_decoded(key) != name) continue;
    // The first match wins, and a name without "=" gives an empty string, not nullopt.
    return equals == std::string_view::npos ? std::string() : percent_decoded(pair.substr(equals + 1));
  }
  return std::nullopt;
}

RequestOutcome handle_request(std::string_view bytes, const ReceiverIdentity& receiver) {
  // Converted before any parsing, so the payload strings are cut from valid UTF-8. Replacements
  // can change the length, which is why completeness is judged on the raw bytes instead.
  const std::string text = common::utf8_lossy(bytes);
  if (text.size() > 12 && text.starts_with(kResultPrefix)) {
    if (!sender_allowed(text, receiver.port)) return {std::string(kResultRefused), std::nullopt};
    PostedResult posted = posted_result(request_body(text));
    // Same answer as for a foreign origin, so the reply does not show which check failed.
    if (!state_matches(posted.state, receiver)) return {std::string(kResultRefused), std::nullopt};
    return {std::string(kResultAccepted), std::move(posted.payload)};
  }
  // Only the address this attempt sent the browser to carries its state; a
  // page that sends the browser here without it gets nothing to run.
  if (!state_matches(query_value(text, "state"), receiver))
    return {html_response("400 Bad Request", refusal_page()), std::nullopt};
  // Serving the page yields no payload; the result comes later, in the post its script makes.
  return {html_response("200 OK", completion_page()), std::nullopt};
}

}  // namespace signin
