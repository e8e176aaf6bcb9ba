#include "screenshot/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "app/helper_error.h"

namespace screenshot {
namespace {

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// Kept out of encode_png so that nothing with a destructor lives in the frame
// that longjmp returns to.
bool write_png(const Image& image, const std::vector<png_bytep>& rows, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_to_string, no_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    throw helper::HelperError(helper::ErrorCode::png_encoding_failed);
  std::vector<png_byte> rgb(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = image.pixels[i].r;
    rgb[i * 3 + 1] = image.pixels[i].g;
    rgb[i * 3 + 2] = image.pixels[i].b;
  }
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * image.width * 3;
  std::string out;
  if (!write_png(image, rows, out)) throw helper::HelperError(helper::ErrorCode::png_encoding_failed);
  return out;
}

}  // namespace screenshot
