// Which addresses and settings pages the UI may open.
#pragma once

#include <optional>
#include <string>

namespace window {

inline constexpr const char* kCameraPage = "ms-settings:camera";
inline constexpr const char* kAddressNotAllowed = "That sign-in address is not allowed.";
inline constexpr const char* kPageNotAllowed = "That settings page is not allowed.";

// An address may be opened when it is secure ("https://"), names this machine
// ("http://127.0.0.1", "http://localhost": the parsed host, so
// http://localhost.example.net/ is another machine), or writes a mail
// ("mailto:" and an address). An address with a user part
// ("http://localhost:80@evil.example/") names the host after the "@" and is
// refused, as is one with spaces or control characters.
bool external_address_allowed(const std::string& url);

// The system settings pane for one of the UI's page identifiers, or nullopt
// when the page is not one the UI may open.
std::optional<std::string> settings_pane_for(const std::string& page);

}  // namespace window
