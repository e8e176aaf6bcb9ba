// The fallback folder for the service's log and ready file when the user's
// own folders cannot be resolved.
#pragma once

#include <filesystem>

namespace sidecar {

// temp_root/"HalcyraGlass" when it is a real folder of ours that nobody else
// may write to; otherwise a fresh private "HalcyraGlass-XXXXXX" beside it.
// A shared temporary folder must not let another user plant a ready file
// (which would send the UI and its token to their port) or a log link.
std::filesystem::path private_temp_folder(const std::filesystem::path& temp_root);

}  // namespace sidecar
