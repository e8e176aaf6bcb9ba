// Building the screenshot from the windows on the display.
#pragma once

#include <vector>

#include "screenshot/image.h"

namespace screenshot {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One top-level window, its frame in display coordinates and its own content
// (whole, also where other windows cover it).
struct Layer {
  Rect frame;
  Image content;  // frame.width x frame.height; may be empty for the app's own windows
  bool own = false;
};

// `screen` is what the display shows, the app's windows included. Inside the
// frames of the app's own windows the picture is painted again from
// `background` and the other windows in `stack` (bottom to top); everywhere
// else `screen` is kept as it is. `background` is the screen's size, or empty
// for black.
Image leave_out_own_windows(const Image& screen, const Image& background, const std::vector<Layer>& stack);

// Reduces (or copies) `source` to width x height by averaging the source
// pixels each target pixel covers.
Image resize_by_area(const Image& source, uint32_t width, uint32_t height);

}  // namespace screenshot
