// Which addresses and settings pages the UI may open.
#pragma once

#include <optional>
#include <string>

namespace window {

inline constexpr const char* kCameraPage = "ms-settings:camera";
inline constexpr const char* kAddressNotAllowed = "That sign-in address is not allowed.";
inline constexpr const char* kPageNotAllowed = "That settings page is not allowed.";

// An address may be opened in the browser when it is secure ("https://") or
// names this machine ("http://127.0.0.1", "http://localhost"). The loopback
// prefixes only count when the host ends right after them: an address such as
// http://localhost.example.net/ is another machine.
bool external_address_allowed(const std::string& url);

// The system settings pane for one of the UI's page identifiers, or nullopt
// when the page is not one the UI may open.
std::optional<std::string> settings_pane_for(const std::string& page);

}  // namespace window
