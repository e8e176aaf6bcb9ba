// Files that must never be seen half written.
#pragma once

#include <filesystem>
#include <string_view>

namespace common {

// Writes `content` to a temporary file beside `path`, flushes it and renames it
// over `path`. Throws std::system_error on failure; `path` is then unchanged.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace common
