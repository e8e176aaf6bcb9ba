/*
 * Looks for a private folder under the temporary root, trying the fixed name first and a random
 * one when something unsuitable already holds that name.
 */
#include "sidecar/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sidecar {
namespace {

bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails the directory test. Mode 0755 fails as
  // well, since 0755 & 077 leaves 055.
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path private_temp_folder(const std::filesystem::path& temp_root) {
  std::filesystem::path shared = temp_root / "HalcyraGlass";
  ::mkdir(shared.c_str(), 0700);
  if (is_private_folder(shared)) return shared;
  std::string pattern = (temp_root / "HalcyraGlass-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  return shared;  // the temporary folder is unusable; nothing better exists
}

}  // namespace sidecar
