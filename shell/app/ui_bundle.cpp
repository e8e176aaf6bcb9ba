/*
 * Finds the embedded asset for a request path and the content type for a file name. resolve
 * normalises the path, looks for an exact match and otherwise falls back to the index page.
 */
#include "app/ui_bundle.h"

#include "halcyra/common/percent_decoding.h"

#include <array>
#include <utility>

namespace ui_bundle {
namespace {

// "/assets/a%20b.js?v=1#x" -> "/assets/a b.js"
std::string normalise(std::string_view path) {
  // The query and fragment are cut before decoding, so an escaped %3F or %23 stays part of the
  // name. With neither present, substr gets npos and keeps the whole path.
  std::string out = common::percent_decode(path.substr(0, path.find_first_of("?#")));
  // The slash is added first so that an empty path becomes "/" and then the index page.
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  if (out == "/") out = "/index.html";
  return out;
}

// The result points into the caller's assets and is valid only as long as they are.
const Asset* find(std::span<const Asset> assets, std::string_view path) {
  for (const Asset& a : assets)
    if (path == a.path) return &a;
  return nullptr;
}

}  // namespace

const Asset* resolve(std::span<const Asset> assets, std::string_view request_path) {
  if (const Asset* a = find(assets, normalise(request_path))) return a;
  return find(assets, "/index.html");
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The match is case-sensitive, so ".JS" gets the default type.
  for (const auto& [ext, type] : kTypes)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
  return "application/octet-stream";
}

}  // namespace ui_bundle
