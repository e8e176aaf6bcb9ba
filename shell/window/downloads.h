// Files the page saves through the web view's download mechanism (the transcript PDF):
// which downloads are the app's own, and where they land.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace window {

// A download the page itself made: a blob: address created by the app's own origin.
bool is_app_blob(std::string_view uri, std::string_view dev_origin);

// The file name the page suggested, reduced to a plain name inside the folder: no
// folders, no control characters, never "." or "..".
std::string safe_download_name(std::string_view suggested);

// A path in `folder` for `suggested` that does not exist yet: "name.pdf", then
// "name (1).pdf", "name (2).pdf", …
std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace window
