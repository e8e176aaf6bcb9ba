// Which pages may reach the shell's commands: only the app's own.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

inline constexpr const char* kBundleScheme = "halcyra";
inline constexpr const char* kBundleOrigin = "halcyra://app";
inline constexpr const char* kBundleIndex = "halcyra://app/index.html";

// The scheme, host and port of an absolute address ("http://127.0.0.1:8080"),
// lower-cased, or "" when it has none.
std::string origin_of(std::string_view uri);

// True for the embedded bundle's origin and for `dev_origin` when one is set.
bool is_app_origin(std::string_view uri, std::string_view dev_origin);

}  // namespace bridge
