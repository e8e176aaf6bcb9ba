#include "capture/desktop_png.h"

#include "capture/helper_command.h"
#include "halcyra/common/base64.h"

namespace capture_helper {

bool has_png_signature(const std::string& bytes) {
  static constexpr unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < sizeof signature) return false;
  for (size_t i = 0; i < sizeof signature; ++i)
    if (static_cast<unsigned char>(bytes[i]) != signature[i]) return false;
  return true;
}

std::string capture_desktop_png(platform::Paths& paths) {
  const std::string png = capture_helper::helper_command(paths, "screenshot");
  if (!has_png_signature(png)) throw capture_helper::HelperError(kScreenshotInvalid);
  return common::base64_encode(png);
}

}  // namespace capture_helper

namespace capture_helper {

std::string capture_desktop_png(platform::Paths& paths, OverlayVeil& veil) {
  return veil.around([&paths] { return capture_desktop_png(paths); });
}

}  // namespace capture_helper
