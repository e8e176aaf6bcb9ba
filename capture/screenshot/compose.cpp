#include "screenshot/compose.h"

#include <algorithm>

namespace screenshot {
namespace {

// Premultiplied "over".
Pixel over(Pixel top, Pixel below) {
  if (top.a == 255) return top;
  auto mix = [&](uint8_t t, uint8_t b) {
    return static_cast<uint8_t>(std::min(255, t + (b * (255 - top.a) + 127) / 255));
  };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), mix(top.a, below.a)};
}

struct Span {
  int begin;
  int end;
};

Span clip(int start, int length, int limit) { return {std::max(start, 0), std::min(start + length, limit)}; }

}  // namespace

Image leave_out_own_windows(const Image& screen, const Image& background, const std::vector<Layer>& stack) {
  const int width = static_cast<int>(screen.width);
  const int height = static_cast<int>(screen.height);
  std::vector<bool> repaint(screen.pixels.size(), false);
  bool any = false;
  for (const Layer& layer : stack) {
    if (!layer.own) continue;
    Span xs = clip(layer.frame.x, layer.frame.width, width);
    Span ys = clip(layer.frame.y, layer.frame.height, height);
    for (int y = ys.begin; y < ys.end; ++y) {
      for (int x = xs.begin; x < xs.end; ++x) {
        repaint[static_cast<size_t>(y) * screen.width + x] = true;
        any = true;
      }
    }
  }
  Image out = screen;
  if (!any) return out;

  const bool has_background = background.width == screen.width && background.height == screen.height;
  for (size_t i = 0; i < out.pixels.size(); ++i)
    if (repaint[i]) out.pixels[i] = has_background ? background.pixels[i] : Pixel{0, 0, 0, 255};

  for (const Layer& layer : stack) {
    if (layer.own || layer.content.width == 0 || layer.content.height == 0) continue;
    const int w = std::min<int>(layer.frame.width, static_cast<int>(layer.content.width));
    const int h = std::min<int>(layer.frame.height, static_cast<int>(layer.content.height));
    Span xs = clip(layer.frame.x, w, width);
    Span ys = clip(layer.frame.y, h, height);
    for (int y = ys.begin; y < ys.end; ++y) {
      for (int x = xs.begin; x < xs.end; ++x) {
        const size_t i = static_cast<size_t>(y) * screen.width + x;
        if (!repaint[i]) continue;
        const Pixel& top =
            layer.content.at(static_cast<uint32_t>(x - layer.frame.x), static_cast<uint32_t>(y - layer.frame.y));
        out.pixels[i] = over(top, out.pixels[i]);
      }
    }
  }
  for (size_t i = 0; i < out.pixels.size(); ++i)
    if (repaint[i]) out.pixels[i].a = 255;
  return out;
}

Image resize_by_area(const Image& source, uint32_t width, uint32_t height) {
  if (source.width == width && source.height == height) return source;
  Image out(width, height);
  if (source.width == 0 || source.height == 0) return out;
  for (uint32_t ty = 0; ty < height; ++ty) {
    const uint64_t y0 = static_cast<uint64_t>(ty) * source.height / height;
    const uint64_t y1 = std::max(y0 + 1, static_cast<uint64_t>(ty + 1) * source.height / height);
    for (uint32_t tx = 0; tx < width; ++tx) {
      const uint64_t x0 = static_cast<uint64_t>(tx) * source.width / width;
      const uint64_t x1 = std::max(x0 + 1, static_cast<uint64_t>(tx + 1) * source.width / width);
      uint64_t r = 0, g = 0, b = 0, a = 0;
      for (uint64_t y = y0; y < y1; ++y) {
        for (uint64_t x = x0; x < x1; ++x) {
          const Pixel& p = source.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
          r += p.r, g += p.g, b += p.b, a += p.a;
        }
      }
      const uint64_t n = (y1 - y0) * (x1 - x0);
      out.at(tx, ty) = {static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                        static_cast<uint8_t>((b + n / 2) / n), static_cast<uint8_t>((a + n / 2) / n)};
    }
  }
  return out;
}

}  // namespace screenshot
