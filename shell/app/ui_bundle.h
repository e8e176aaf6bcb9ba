// The UI bundle embedded in the executable, served by path.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ui_bundle {

// Scripts and workers only from the bundle itself (workers also from blob:
// addresses the page makes), never from another origin, a plugin, a <base> or
// a frame around the page: a page on any loopback port must not be able to
// run code with the bridge. Connections still reach the audio service (its
// port changes per run), the sign-in receiver and the backend.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:*; "
    "script-src 'self'; worker-src 'self' blob:; "
    "connect-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:* https: wss:; "
    "img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "media-src 'self' blob: data:; frame-src 'none'; object-src 'none'; base-uri 'none'; frame-ancestors 'none';";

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
