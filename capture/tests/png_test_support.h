// Decoding PNG files in tests, to check what the helper wrote.
#pragma once

#include <png.h>

#include <optional>
#include <string>

#include "screenshot/image.h"

namespace test_support {

// The image, or nullopt when `bytes` is not one complete, valid PNG file.
inline std::optional<screenshot::Image> decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  screenshot::Image out(image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace test_support
