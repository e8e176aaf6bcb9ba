#include "window/allow_lists.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace window {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kMailto = "mailto:";

// The authority of a hierarchical address: from after "//" to the first of
// "/", "?" or "#".
std::string_view authority_of(std::string_view rest) { return rest.substr(0, rest.find_first_of("/?#")); }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Host and optional port, with no user part: "user@host" makes the host
// whatever follows the "@", whatever the address seems to start with.
bool plain_authority(std::string_view authority, std::string_view& host) {
  if (authority.find('@') != std::string_view::npos) return false;
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) != std::string_view::npos) colon = authority.npos;
  host = authority.substr(0, colon);
  if (colon != std::string_view::npos && !all_digits(authority.substr(colon + 1))) return false;
  return !host.empty();
}

// Nothing a browser or a mail program could read another way: no spaces, no
// control characters, no backslash (which browsers take for "/" and other
// programs do not).
bool printable_without_spaces(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f && c != '\\';
  });
}

}  // namespace

bool external_address_allowed(const std::string& url) {
  const std::string_view text(url);
  std::string_view host;
  if (!printable_without_spaces(text)) return false;
  if (text.starts_with(kHttps)) return plain_authority(authority_of(text.substr(kHttps.size())), host);
  if (text.starts_with(kHttp)) {
    if (!plain_authority(authority_of(text.substr(kHttp.size())), host)) return false;
    return host == "127.0.0.1" || host == "localhost";
  }
  if (text.starts_with(kMailto)) {
    std::string_view address = text.substr(kMailto.size());
    address = address.substr(0, address.find('?'));
    return !address.empty() && address.find('@') != std::string_view::npos;
  }
  return false;
}

std::optional<std::string> settings_pane_for(const std::string& page) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPanes{{
      {"screen-recording", "com.apple.preference.security?Privacy_ScreenCapture"},
      {"ms-settings:privacy-microphone", "com.apple.preference.security?Privacy_Microphone"},
      {"ms-settings:sound", "com.apple.preference.sound"},
      {"ms-settings:sound-devices", "com.apple.preference.sound"},
      {"ms-settings:windowsupdate", "com.apple.Software-Update-Settings.extension"},
      {"ms-settings:camera", "com.apple.preference.security?Privacy_Camera"},
      {"ms-settings:privacy-webcam", "com.apple.preference.security?Privacy_Camera"},
      {"ms-settings:display", "com.apple.preference.displays"},
  }};
  for (const auto& [id, pane] : kPanes)
    if (id == page) return std::string(pane);
  return std::nullopt;
}

}  // namespace window
