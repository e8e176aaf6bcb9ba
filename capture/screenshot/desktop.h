// What the screenshot command needs from the platform: the main display as it
// is now, with the windows stacked on it.
#pragma once

#include <stdexcept>

#include "screenshot/compose.h"
#include "screenshot/own_windows.h"

namespace screenshot {

struct DesktopSnapshot {
  Image screen;              // the main display as shown, every window included
  Image background;          // the desktop behind all windows, or empty when unknown
  std::vector<Layer> stack;  // top-level windows, bottom to top, in display coordinates
};

// A platform failure, with its own description.
struct DesktopError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Layers are marked `own` by is_own_window; other layers carry content at
  // least where they lie under the app's own windows. Throws
  // helper::HelperError (no display) or DesktopError.
  virtual DesktopSnapshot capture_main_display(const OwnApp& app) = 0;
};

}  // namespace screenshot
