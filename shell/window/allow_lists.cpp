#include "window/allow_lists.h"

#include <array>
#include <string_view>
#include <utility>

namespace window {
namespace {

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// After a loopback host only a port, a path, a query, a fragment or nothing may follow.
bool loopback_host_ends(const std::string& url, std::string_view prefix) {
  if (!starts_with(url, prefix)) return false;
  if (url.size() == prefix.size()) return true;
  char next = url[prefix.size()];
  return next == ':' || next == '/' || next == '?' || next == '#';
}

}  // namespace

bool external_address_allowed(const std::string& url) {
  return starts_with(url, "https://") || loopback_host_ends(url, "http://127.0.0.1") ||
         loopback_host_ends(url, "http://localhost");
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
