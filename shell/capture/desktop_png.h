// The desktop screenshot the UI asks for: the helper's "screenshot" output,
// checked to be a PNG, as base64 text.
#pragma once

#include <string>

#include "capture/overlay_veil.h"
#include "platform/paths.h"

namespace capture_helper {

inline constexpr const char* kScreenshotInvalid =
    "The macOS screenshot was empty or invalid. Check Screen Recording permission.";

// Whether `bytes` starts with the 8-byte PNG signature.
bool has_png_signature(const std::string& bytes);

// Throws capture_helper::HelperError with the helper's text, or with kScreenshotInvalid.
std::string capture_desktop_png(platform::Paths& paths);
// The same with the overlay hidden for the capture (a Wayland desktop).
std::string capture_desktop_png(platform::Paths& paths, OverlayVeil& veil);

}  // namespace capture_helper
