// Where the capture helper lives inside the installation; the audio service
// is told this path so it can run the helper for the audio streams.
#pragma once

#include <filesystem>

#include "platform/paths.h"

namespace sidecar {

// Absolute path of the helper. Throws std::runtime_error with the display
// text when the resource folder cannot be resolved or the helper is missing.
std::filesystem::path capture_helper_path(platform::Paths& paths);

}  // namespace sidecar
