// The UI bundle embedded in the executable, served by path.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ui_bundle {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:*; "
    "connect-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:* https: wss:; "
    "img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "media-src 'self' blob: data:; frame-src 'none';";

struct Asset {
  const char* path;  // "/index.html", "/assets/index-abc.js"
  const unsigned char* data;
  size_t size;
};

// The table generated from dist/client at build time.
std::span<const Asset> embedded_assets();

// The asset for a request path; a path that is not in the bundle gets "/index.html".
// Returns nullptr only when the bundle has no index.html either.
const Asset* resolve(std::span<const Asset> assets, std::string_view request_path);

// Content type by file extension.
std::string mime_type_for(std::string_view path);

}  // namespace ui_bundle
