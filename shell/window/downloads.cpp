/*
 * Decides whether a download belongs to the app, which path its file gets, and what the page is
 * told when it ends. A suggested name is first stripped to a plain file name, then numbered until
 * the caller's exists check reports a free path. The naming code looks at the disk only through
 * that check, so it can run on made-up paths.
 */
#include "window/downloads.h"

#include "bridge/origin.h"

namespace window {
namespace {

constexpr std::string_view kBlobPrefix = "blob:";
constexpr std::string_view kFallbackName = "download";
// Well under every Linux file system's 255-byte name limit, with room for " (NN)".
constexpr size_t kMaxNameBytes = 200;

}  // namespace

bool is_app_blob(std::string_view uri, std::string_view dev_origin) {
  if (!uri.starts_with(kBlobPrefix)) return false;
  return bridge::is_app_origin(uri.substr(kBlobPrefix.size()), dev_origin);
}

std::string safe_download_name(std::string_view suggested) {
  size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative
    // and be dropped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name.push_back(c);
  }
  if (name.size() > kMaxNameBytes) {
    // Keep the extension; cut the stem on a UTF-8 character boundary.
    size_t dot = name.rfind('.');
    // An ending longer than 16 bytes, dot included, is not kept as an extension. For 300 letters
    // plus ".pdf", 4 bytes are kept and the stem is cut at 196.
    std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    size_t cut = kMaxNameBytes - extension.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    name = name.substr(0, cut) + extension;
  }
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return name;
}

std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  std::string name = safe_download_name(suggested);
  std::filesystem::path first = folder / name;
  if (!exists(first)) return first;
  size_t dot = name.rfind('.');
  // A leading dot belongs to the stem, so a taken ".notes" becomes ".notes (1)".
  bool has_extension = dot != std::string::npos && dot > 0;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  std::string extension = has_extension ? name.substr(dot) : "";
  for (int n = 1;; ++n) {
    std::filesystem::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!exists(candidate)) return candidate;
  }
}

nlohmann::ordered_json download_saved_payload(std::string_view requested, const std::filesystem::path& saved) {
  return {{"requested", requested}, {"name", saved.filename().string()}, {"path", saved.string()}};
}

nlohmann::ordered_json download_failed_payload(std::string_view requested, std::string_view error) {
  return {{"requested", requested}, {"error", error.empty() ? "the download failed" : error}};
}

}  // namespace window
