/*
 * Lays a transcript out from top to bottom through the Canvas interface. draw_transcript draws the
 * header and then each turn's bar, blocks, screenshot and answer; they share one Pages, whose y
 * says where the next item goes. The helpers for a turn's parts check the room before they draw,
 * start a page when needed and leave y below what they drew. Nothing goes back to an earlier page,
 * so an answer's lines are measured before its box is drawn.
 */
#include "transcript/transcript_layout.h"

#include <algorithm>

#include "halcyra/common/log.h"

namespace transcript {
namespace {

namespace g = geometry;

constexpr Rgb kHeader{5, 15, 27};
constexpr Rgb kBrand{207, 232, 255};
constexpr Rgb kMuted{160, 180, 200};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBody{30, 40, 55};
constexpr Rgb kBar{11, 31, 51};
constexpr Rgb kInterviewer{120, 90, 160};
constexpr Rgb kYou{40, 120, 180};
constexpr Rgb kTurnText{40, 45, 55};
constexpr Rgb kScreen{100, 110, 120};
constexpr Rgb kAnswerFill{236, 253, 245};
constexpr Rgb kAnswerBorder{110, 200, 170};
constexpr Rgb kAnswerLabel{20, 100, 80};
constexpr Rgb kAnswerText{25, 45, 40};
constexpr Rgb kFooter{140, 150, 160};

// Smallest steps between baselines, in millimetres; a taller line takes its own height instead.
constexpr double kBlockPitch = 5;
constexpr double kAnswerPitch = 4.4;
// Room under an answer's last baseline before the box's edge.
constexpr double kAnswerTail = 4.6;
constexpr double kNoLimit = 1e9;

// Ties the canvas's page to the position on it: a new page must be started through here, or y
// would still point down the old one.
class Pages {
 public:
  explicit Pages(Canvas& canvas) : canvas_(canvas) {}

  void new_page() {
    canvas_.new_page();
    y = g::new_page_y;
  }

  double y = g::first_y;

 private:
  Canvas& canvas_;
};

void draw_header(Canvas& canvas, const Document& document) {
  canvas.fill_rect(0, 0, g::page_width, g::header_height, kHeader);
  canvas.text("HalcyraAI", {14, true, kBrand}, g::margin, 12, Align::left, kNoLimit);
  canvas.text("Session transcript", {9, false, kMuted}, g::margin, 19, Align::left, kNoLimit);
  // The right side keeps clear of the brand on the left.
  constexpr double right_room = g::text_width - 50;
  canvas.text(document.title, {10, false, kWhite}, g::page_width - g::margin, 12, Align::right, right_room);
  canvas.text(document.date_label, {8, false, kMuted}, g::page_width - g::margin, 19, Align::right, right_room);
}

// A labelled block of wrapped text; each line starts a new page when it would pass the break line.
void draw_block(Canvas& canvas, Pages& pages, const char* label, Rgb label_colour, const std::string& body) {
  // The first line sits 4 mm under the label, so a label whose first line would not fit moves to
  // the next page with it.
  if (pages.y + 4 > g::line_break_y) pages.new_page();
  canvas.text(label, {8, true, label_colour}, g::margin, pages.y, Align::left, kNoLimit);
  pages.y += 4;
  TextStyle style{10, false, kTurnText};
  auto lines = canvas.wrap(body, style, g::text_width);
  for (size_t i = 0; i < lines->line_count(); ++i) {
    if (pages.y > g::line_break_y) pages.new_page();
    canvas.draw_line(*lines, i, g::margin, pages.y);
    pages.y += std::max(kBlockPitch, lines->line_height(i));
  }
  pages.y += 3;
}

void draw_screenshot(Canvas& canvas, Pages& pages, const std::string& data) {
  if (pages.y + 3 > g::line_break_y) pages.new_page();
  canvas.text("CAPTURED SCREEN", {8, true, kScreen}, g::margin, pages.y, Align::left, kNoLimit);
  pages.y += 3;
  auto image = canvas.load_image(data);
  if (image == nullptr || image->width() <= 0 || image->height() <= 0) {
    common::log::warning("transcript", "a screenshot that cannot be read was left out");
  } else {
    double width = g::screenshot_width;
    // Keeps the proportions: 1920 x 1080 pixels give a height of 0.5625 times the width.
    double height = width * image->height() / image->width();
    // A very tall capture is scaled down to fit one page.
    constexpr double page_room = g::line_break_y - g::new_page_y;
    if (height > page_room) {
      // The width shrinks first, while height still holds the old value.
      width *= page_room / height;
      height = page_room;
    }
    if (pages.y + height > g::line_break_y) pages.new_page();
    canvas.draw_image(*image, g::margin, pages.y, width, height);
    pages.y += height + 4;
  }
  pages.y += 2;
}

// The answer in one box per page: a box ends above the footer and the answer goes on in a new
// box on the next page.
void draw_answer(Canvas& canvas, Pages& pages, const std::string& answer) {
  if (pages.y > g::answer_break_y) pages.new_page();
  TextStyle style{9.5, false, kAnswerText};
  auto lines = canvas.wrap(answer, style, g::answer_width);
  size_t next = 0;
  while (next < lines->line_count()) {
    double top = pages.y;
    double baseline = top + 10;
    size_t end = next;
    double last = baseline;
    // Counts the lines that fit, testing the box's edge and not just the baseline. Three lines at
    // a 4.4 mm pitch have baselines 10, 14.4 and 18.8 mm under the top, so the box becomes 18.8 +
    // 4.6 = 23.4 mm high.
    while (end < lines->line_count() && baseline + kAnswerTail <= g::answer_bottom) {
      last = baseline;
      baseline += std::max(kAnswerPitch, lines->line_height(end));
      ++end;
    }
    // Not even one line fits here, so the box starts on a fresh page. That page must have room for
    // at least one line, or the loop would not end.
    if (end == next) {
      pages.new_page();
      continue;
    }
    double height = last + kAnswerTail - top;
    canvas.rounded_rect(g::margin, top, g::text_width, height, 2, kAnswerFill, kAnswerBorder);
    canvas.text("YOUR CUE", {8, true, kAnswerLabel}, g::margin + 4, top + 5, Align::left, kNoLimit);
    // Has to repeat the steps measured above, or the lines would leave the box.
    double line_y = top + 10;
    for (size_t i = next; i < end; ++i) {
      canvas.draw_line(*lines, i, g::margin + 4, line_y);
      line_y += std::max(kAnswerPitch, lines->line_height(i));
    }
    next = end;
    pages.y = top + height + 8;
    if (next < lines->line_count()) pages.new_page();
  }
}

}  // namespace

void draw_transcript(Canvas& canvas, const Document& document) {
  Pages pages(canvas);
  draw_header(canvas, document);
  if (!document.user_name.empty()) {
    canvas.text("Candidate: " + document.user_name, {9, false, kBody}, g::margin, pages.y, Align::left, g::text_width);
    pages.y += 8;
  }
  if (document.turns.empty()) {
    canvas.text("No turns in this session.", {11, false, kBody}, g::margin, pages.y, Align::left, kNoLimit);
  }
  for (const Turn& turn : document.turns) {
    if (pages.y > g::turn_break_y) pages.new_page();
    // The bar spans y - 4 to y + 4: with y at 50 it covers 46 to 54, and the heading's baseline is
    // at 51.5.
    canvas.rounded_rect(g::margin, pages.y - 4, g::text_width, 8, 1.5, kBar, std::nullopt);
    canvas.text(turn.heading, {9, true, kBrand}, g::margin + 3, pages.y + 1.5, Align::left, g::text_width - 6);
    pages.y += 10;
    if (!turn.question.empty()) draw_block(canvas, pages, "INTERVIEWER", kInterviewer, turn.question);
    if (!turn.user_text.empty()) draw_block(canvas, pages, "YOU", kYou, turn.user_text);
    if (!turn.screenshot.empty()) draw_screenshot(canvas, pages, turn.screenshot);
    if (!turn.answer.empty()) {
      draw_answer(canvas, pages, turn.answer);
    } else {
      pages.y += 4;
    }
  }
  // Drawn once after the last turn, so only the last page carries it.
  canvas.text(kFooterText, {8, false, kFooter}, g::margin, g::footer_y, Align::left, kNoLimit);
}

}  // namespace transcript
