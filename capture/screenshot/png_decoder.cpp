#include "screenshot/png_decoder.h"

#include <png.h>

#include "screenshot/desktop.h"

namespace screenshot {

Image decode_png(const std::string& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw DesktopError(std::string("The desktop's screenshot is not a readable PNG file: ") + png.message);
  png.format = PNG_FORMAT_RGBA;
  Image image(png.width, png.height);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw DesktopError("The desktop's screenshot is not a readable PNG file: " + message);
  }
  return image;
}

}  // namespace screenshot
