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
    line_start = line_end;
  }
  return values;
}

std::string completion_response() {
  const std::string& page = completion_page();
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace

std::string_view request_body(std::string_view text) {
  size_t start = text.find(kBlankLine);
  if (start == std::string_view::npos) return {};
  std::string_view rest = text.substr(start + kBlankLine.size());
  return rest.substr(0, std::min(rest.find(kBlankLine), rest.size()));
}

bool sender_allowed(std::string_view text, uint16_t port) {
  const std::string own_origin = "http://127.0.0.1:" + std::to_string(port);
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
    if (ec == std::errc() && end == value.data() + value.size()) return received >= expected;
  }
  return true;
}

RequestOutcome handle_request(std::string_view bytes, uint16_t port) {
  const std::string text = common::utf8_lossy(bytes);
  if (text.size() > 12 && text.starts_with(kResultPrefix)) {
    if (!sender_allowed(text, port)) return {std::string(kResultRefused), std::nullopt};
    return {std::string(kResultAccepted), payload_from_body(request_body(text))};
  }
  return {completion_response(), std::nullopt};
}

}  // namespace signin
