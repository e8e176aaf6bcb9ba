// Files the page saves through the web view's download mechanism (the transcript PDF):
// which downloads are the app's own, and where they land.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace window {

// Sent to the page when one of its downloads has ended, saved or not.
inline constexpr const char* kDownloadSavedEvent = "halcyra-download-saved";

// A download the page itself made: a blob: address created by the app's own origin.
bool is_app_blob(std::string_view uri, std::string_view dev_origin);

// The file name the page suggested, reduced to a plain name inside the folder: no
// folders, no control characters, never "." or "..".
std::string safe_download_name(std::string_view suggested);

// A path in `folder` for `suggested` that does not exist yet: "name.pdf", then
// "name (1).pdf", "name (2).pdf", …
std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

// The event for a saved file: {"requested": the name the page gave it, "name": the saved
// file's name (it differs when a file of that name was already there), "path": its full path}.
nlohmann::ordered_json download_saved_payload(std::string_view requested, const std::filesystem::path& saved);

// The event for a file that was not saved: {"requested", "error"}. `requested` is "" when
// the download failed before a name was chosen.
nlohmann::ordered_json download_failed_payload(std::string_view requested, std::string_view error);

}  // namespace window
