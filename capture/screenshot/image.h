// A picture in memory: 8-bit red, green, blue and alpha per pixel, rows top to
// bottom. Alpha is premultiplied, as X11's ARGB visuals deliver it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace screenshot {

struct Pixel {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Pixel&) const = default;
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Pixel> pixels;  // width * height

  Image() = default;
  Image(uint32_t w, uint32_t h, Pixel fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  Pixel& at(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Pixel& at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace screenshot
