// What the transcript layout draws on: A4 pages measured in millimetres from the top left,
// text positioned by its baseline. The PDF writer (pdf_canvas.h) implements it with Pango and
// Cairo; tests record the calls.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace transcript {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct TextStyle {
  double size_pt = 10;
  bool bold = false;
  Rgb colour;
};

enum class Align { left, right };

// A text broken into lines for one width: shaped, each line in its own direction.
class WrappedText {
 public:
  virtual ~WrappedText() = default;
  virtual size_t line_count() const = 0;
  // The line's height in millimetres; scripts with tall marks may need more than the usual pitch.
  virtual double line_height(size_t line) const = 0;
};

class Image {
 public:
  virtual ~Image() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual std::unique_ptr<WrappedText> wrap(const std::string& text, const TextStyle& style, double width) = 0;
  // Draws one line of `text` with its start edge at x (a right-to-left line is aligned to
  // x + the wrapping width, as its paragraph runs).
  virtual void draw_line(const WrappedText& text, size_t line, double x, double baseline) = 0;
  // One line; `align` right ends it at x; a text wider than max_width is shortened with "…".
  virtual void text(const std::string& text, const TextStyle& style, double x, double baseline, Align align,
                    double max_width) = 0;
  virtual void fill_rect(double x, double y, double w, double h, Rgb fill) = 0;
  virtual void rounded_rect(double x, double y, double w, double h, double radius, Rgb fill,
                            std::optional<Rgb> border) = 0;
  // A PNG or JPEG from a data: URL (or bare base64 PNG); nullptr when it cannot be read.
  virtual std::unique_ptr<Image> load_image(const std::string& data) = 0;
  virtual void draw_image(const Image& image, double x, double y, double w, double h) = 0;
  virtual void new_page() = 0;
};

}  // namespace transcript
