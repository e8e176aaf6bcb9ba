/*
 * Decides whether a request may use the service, from its Origin header and the token in its
 * query. check_access() judges the origin first, then takes the token out of the target with
 * query_parameter() and compares it with tokens_equal(). The functions keep no state, so they can
 * be called in any order.
 */
#include "core/access_policy.h"

#include "halcyra/common/percent_decoding.h"

#include <cctype>

namespace audio_service {

bool tokens_equal(std::string_view expected, std::string_view given) {
  // Differences are gathered with OR and the loop has no early exit. A length mismatch sets diff
  // at the start, so a longer token with the right beginning still fails, and an empty expected
  // token matches nothing.
  unsigned char diff = expected.size() == given.size() ? 0 : 1;
  const std::size_t n = expected.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(static_cast<unsigned char>(expected[i]) ^ g);
  }
  return diff == 0 && !expected.empty();
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  auto hash = query.find('#');
  if (hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    std::string key = common::percent_decode(pair.substr(0, eq), common::PlusSign::space);
    // The first match wins. A name without "=" gives an empty string, which differs from nullopt
    // for an absent name.
    if (key == name) {
      return eq == std::string_view::npos ? std::string()
                                          : common::percent_decode(pair.substr(eq + 1), common::PlusSign::space);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

std::string_view target_path(std::string_view target) {
  auto q = target.find_first_of("?#");
  return q == std::string_view::npos ? target : target.substr(0, q);
}

bool is_app_origin(std::string_view origin) {
  if (origin == "halcyra://app") return true;
  for (std::string_view host : {std::string_view("http://127.0.0.1:"), std::string_view("http://localhost:")}) {
    if (origin.substr(0, host.size()) != host) continue;
    std::string_view port = origin.substr(host.size());
    if (port.empty() || port.size() > 5 || port[0] == '0') return false;
    unsigned value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
  }
  return false;
}

Access check_access(std::string_view expected_token, std::string_view target, std::string_view origin) {
  // An absent origin passes on to the token check; a foreign one is refused even with the right
  // token.
  if (!origin.empty() && !is_app_origin(origin)) return Access::foreign_origin;
  auto token = query_parameter(target, "token");
  if (!token || !tokens_equal(expected_token, *token)) return Access::bad_token;
  return Access::allowed;
}

}  // namespace audio_service
