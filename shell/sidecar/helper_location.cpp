/*
 * Builds the helper's path below the resource folder and insists on a regular file there, so a
 * folder of that name counts as missing.
 */
#include "sidecar/helper_location.h"

#include <stdexcept>
#include <system_error>

namespace sidecar {

std::filesystem::path capture_helper_path(platform::Paths& paths) {
  std::filesystem::path helper = paths.resource_dir() / "macos" / "halcyra-capture";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(helper, ec))
    throw std::runtime_error("The macOS capture helper is missing. Reinstall HalcyraAI.");
  return std::filesystem::absolute(helper, ec);
}

}  // namespace sidecar
