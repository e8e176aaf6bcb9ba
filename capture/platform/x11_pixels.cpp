#include "platform/x11_pixels.h"

#include <X11/Xutil.h>

#include <bit>
#include <memory>

namespace platform {
namespace {

using screenshot::Image;
using screenshot::Pixel;

struct ImageFree {
  void operator()(XImage* i) const { XDestroyImage(i); }
};
using XImagePtr = std::unique_ptr<XImage, ImageFree>;

// One colour channel of a TrueColor pixel, widened to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  unsigned long value = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
  return static_cast<uint8_t>((value * 255) / ((1ul << bits) - 1));
}

Image to_image(XImage* ximage, const Visual* visual, int depth) {
  Image out(static_cast<uint32_t>(ximage->width), static_cast<uint32_t>(ximage->height));
  const unsigned long rgb = visual->red_mask | visual->green_mask | visual->blue_mask;
  const unsigned long alpha_mask = depth == 32 ? (0xfffffffful & ~rgb) : 0;
  for (int y = 0; y < ximage->height; ++y) {
    for (int x = 0; x < ximage->width; ++x) {
      unsigned long p = XGetPixel(ximage, x, y);
      out.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) =
          Pixel{channel(p, visual->red_mask), channel(p, visual->green_mask), channel(p, visual->blue_mask),
                alpha_mask ? channel(p, alpha_mask) : uint8_t{255}};
    }
  }
  return out;
}

}  // namespace

Image read_drawable(Display* display, Drawable drawable, int x, int y, int width, int height, Visual* visual,
                    int depth) {
  XImagePtr image(XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap));
  if (!image) return {};
  return to_image(image.get(), visual, depth);
}

}  // namespace platform
