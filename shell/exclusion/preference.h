// The invisible-mode preference kept across runs in "capture.json".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace exclusion {

inline constexpr const char* kPreferenceFile = "capture.json";

// True only for a JSON object whose "invisible" member is the JSON value true;
// anything else (other types, arrays, garbage) means not requested.
bool parse_preference(std::string_view text);

// The file's compact content for `invisible`.
std::string preference_text(bool invisible);

// Reads the preference from `file`; a missing or unreadable file means false.
bool read_preference(const std::filesystem::path& file);

// Writes the preference over `file` atomically, creating missing folders.
// Throws std::system_error (or std::filesystem::filesystem_error) on failure.
void write_preference(const std::filesystem::path& file, bool invisible);

}  // namespace exclusion
