/*
 * Draws the transcript into an in-memory PDF: Cairo makes the pages, Pango shapes the text and
 * GdkPixbuf decodes the screenshots. render_transcript_pdf sets up the surface, lends a PdfCanvas
 * to draw_transcript and then returns the bytes that append_bytes collected. Callers work in
 * millimetres; inside, Cairo works in points and Pango in 1/1024 of a point, so lengths are
 * converted where they enter or leave. The WrappedText and Image objects a PdfCanvas hands out are
 * cast back to its own types when drawn, so they must come from a PdfCanvas.
 */
#include "transcript/pdf_canvas.h"

#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "transcript/transcript_layout.h"

namespace transcript {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidthPt = 210 * kPointsPerMm;
constexpr double kPageHeightPt = 297 * kPointsPerMm;
// Helvetica where the desktop has it (or its metric twin); Noto for every other script.
constexpr const char* kFontFamilies = "Helvetica, Noto Sans, Noto Sans CJK SC, sans-serif";

// Wider than any page: the text is laid out without a width.
constexpr double kUnbounded = 1000;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;

// Millimetres to points: 25.4 mm gives 72, and the 210 mm page width about 595.3.
double mm(double value) { return value * kPointsPerMm; }
double pango_to_mm(int units) { return static_cast<double>(units) / PANGO_SCALE / kPointsPerMm; }

// Keeps the layout alive beside the start and height of each line, because draw_line later fetches
// the lines from it by the same index.
class PangoWrapped : public WrappedText {
 public:
  PangoWrapped(LayoutPtr layout, Rgb colour) : layout_(std::move(layout)), colour_(colour) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout_.get());
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      lines_.push_back({logical.x, logical.height});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // An empty text still makes one empty line.
    if (pango_layout_get_character_count(layout_.get()) == 0) lines_.clear();
  }
  size_t line_count() const override { return lines_.size(); }
  double line_height(size_t line) const override { return pango_to_mm(lines_.at(line).height); }
  PangoLayout* layout() const { return layout_.get(); }
  Rgb colour() const { return colour_; }
  // Where the line starts inside the wrapping width (right-to-left lines end at its far edge).
  int offset(size_t line) const { return lines_.at(line).x; }

 private:
  struct Line {
    int x;
    int height;
  };
  LayoutPtr layout_;
  Rgb colour_;
  std::vector<Line> lines_;
};

class PixbufImage : public Image {
 public:
  explicit PixbufImage(PixbufPtr pixbuf) : pixbuf_(std::move(pixbuf)) {}
  int width() const override { return gdk_pixbuf_get_width(pixbuf_.get()); }
  int height() const override { return gdk_pixbuf_get_height(pixbuf_.get()); }
  GdkPixbuf* pixbuf() const { return pixbuf_.get(); }

 private:
  PixbufPtr pixbuf_;
};

class PdfCanvas : public Canvas {
 public:
  explicit PdfCanvas(cairo_t* cr) : cr_(cr), context_(pango_cairo_create_context(cr)) {
    // Sizes are in points and the surface's unit is the point.
    pango_cairo_context_set_resolution(context_.get(), 72);
    // A point is a coarse grid: rounded glyph positions open gaps a reader takes for spaces.
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
  }

  std::unique_ptr<WrappedText> wrap(const std::string& text, const TextStyle& style, double width) override {
    LayoutPtr layout = make_layout(text, style);
    pango_layout_set_width(layout.get(), static_cast<int>(mm(width) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    return std::make_unique<PangoWrapped>(std::move(layout), style.colour);
  }

  void draw_line(const WrappedText& text, size_t line, double x, double baseline) override {
    const auto& wrapped = static_cast<const PangoWrapped&>(text);
    PangoLayoutLine* row = pango_layout_get_line_readonly(wrapped.layout(), static_cast<int>(line));
    if (row == nullptr) return;
    set_colour(wrapped.colour());
    cairo_move_to(cr_, mm(x) + static_cast<double>(wrapped.offset(line)) / PANGO_SCALE, mm(baseline));
    pango_cairo_show_layout_line(cr_, row);
  }

  void text(const std::string& text, const TextStyle& style, double x, double baseline, Align align,
            double max_width) override {
    LayoutPtr layout = make_layout(text, style);
    // A huge limit such as 1e9 mm would not fit Pango's int units, so from 1000 mm up no width is
    // set and nothing is shortened.
    if (max_width < kUnbounded) pango_layout_set_width(layout.get(), static_cast<int>(mm(max_width) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    PangoLayoutLine* row = pango_layout_get_line_readonly(layout.get(), 0);
    if (row == nullptr) return;
    PangoRectangle logical;
    pango_layout_line_get_extents(row, nullptr, &logical);
    double start = mm(x);
    if (align == Align::right) start -= static_cast<double>(logical.width) / PANGO_SCALE;
    set_colour(style.colour);
    cairo_move_to(cr_, start, mm(baseline));
    pango_cairo_show_layout_line(cr_, row);
  }

  void fill_rect(double x, double y, double w, double h, Rgb fill) override {
    cairo_rectangle(cr_, mm(x), mm(y), mm(w), mm(h));
    set_colour(fill);
    cairo_fill(cr_);
  }

  void rounded_rect(double x, double y, double w, double h, double radius, Rgb fill,
                    std::optional<Rgb> border) override {
    double r = mm(radius);
    double left = mm(x), top = mm(y), right = mm(x + w), bottom = mm(y + h);
    // Starts a path of its own; otherwise a line would run from the current point to the first
    // arc. The four arcs go clockwise from the top right corner, and Cairo joins them with the
    // straight sides.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, right - r, top + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, right - r, bottom - r, r, 0, M_PI / 2);
    cairo_arc(cr_, left + r, bottom - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, left + r, top + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    set_colour(fill);
    if (!border) {
      cairo_fill(cr_);
      return;
    }
    cairo_fill_preserve(cr_);
    set_colour(*border);
    cairo_set_line_width(cr_, mm(0.2));
    cairo_stroke(cr_);
  }

  std::unique_ptr<Image> load_image(const std::string& data) override {
    // Only a data: URL is cut after its first comma; its media type is not used, as the loader
    // tells the format from the bytes.
    size_t comma = data.starts_with("data:") ? data.find(',') : std::string::npos;
    std::string encoded = comma == std::string::npos ? data : data.substr(comma + 1);
    gsize size = 0;
    guchar* bytes = g_base64_decode(encoded.c_str(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = size > 0 && gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
    // The close stands before ok so that it runs even after a failed write: a loader has to be
    // closed before its last reference goes.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    g_free(bytes);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::unique_ptr<Image> image;
    // The loader owns the pixbuf, so the image takes a reference of its own before the loader is
    // released.
    if (pixbuf != nullptr) image = std::make_unique<PixbufImage>(PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf))));
    g_object_unref(loader);
    return image;
  }

  void draw_image(const Image& image, double x, double y, double w, double h) override {
    const auto& picture = static_cast<const PixbufImage&>(image);
    cairo_save(cr_);
    cairo_translate(cr_, mm(x), mm(y));
    // Gives each pixel its share of the target: 1000 pixels over 100 mm make 0.1 mm each. The
    // source is set after this, since Cairo fixes it to the scale in force at that moment. The
    // picture's sides must not be zero.
    cairo_scale(cr_, mm(w) / picture.width(), mm(h) / picture.height());
    gdk_cairo_set_source_pixbuf(cr_, picture.pixbuf(), 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void new_page() override { cairo_show_page(cr_); }

 private:
  LayoutPtr make_layout(const std::string& text, const TextStyle& style) {
    LayoutPtr layout(pango_layout_new(context_.get()));
    PangoFontDescription* font = pango_font_description_from_string(kFontFamilies);
    pango_font_description_set_size(font, static_cast<int>(style.size_pt * PANGO_SCALE));
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    return layout;
  }

  void set_colour(Rgb colour) { cairo_set_source_rgb(cr_, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0); }

  // Borrowed: render_transcript_pdf creates it, and destroys it after the canvas is gone.
  cairo_t* cr_;
  ContextPtr context_;
};

// Called by Cairo with successive pieces of the file; closure is the string they are added to,
// which must outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string render_transcript_pdf(const Document& document) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPageWidthPt, kPageHeightPt);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, document.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "HalcyraAI");
  cairo_t* cr = cairo_create(surface);
  {
    // The block ends the canvas, and with it the Pango context, before cr is destroyed.
    PdfCanvas canvas(cr);
    draw_transcript(canvas, document);
  }
  // Emits the last page; new_page emits only the ones before it.
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  // Finishing writes the rest of the file and can fail too, so the surface is asked after it,
  // unless the drawing has already failed.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
  return bytes;
}

}  // namespace transcript
