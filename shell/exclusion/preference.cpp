/*
 * Keeps one boolean as a small JSON object in a file. Reading turns a missing file or malformed
 * text into false, while writing lets its exceptions reach the caller.
 */
#include "exclusion/preference.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "halcyra/common/atomic_file.h"

namespace exclusion {

bool parse_preference(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which the is_object test rejects.
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return false;
  const auto it = value.find("invisible");
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

std::string preference_text(bool invisible) { return nlohmann::json{{"invisible", invisible}}.dump(); }

bool read_preference(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload reports failure as false, and a folder of that name is refused too.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return parse_preference(text);
}

void write_preference(const std::filesystem::path& file, bool invisible) {
  std::filesystem::create_directories(file.parent_path());
  common::write_file_atomically(file, preference_text(invisible));
}

}  // namespace exclusion
