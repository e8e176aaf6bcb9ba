// The top-level windows of an X11 screen and which of them are the app's own.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "screenshot/compose.h"
#include "screenshot/own_windows.h"

namespace platform {

struct TopLevel {
  Window window;
  screenshot::Layer layer;  // frame relative to `area`, content not read yet
  Visual* visual;
  int depth;
};

// The viewable top-level windows, bottom to top. A window manager's frame
// counts as its application's window (identified through the client window
// inside it, the one with WM_STATE).
std::vector<TopLevel> top_levels(Display* display, Window root, const screenshot::Rect& area,
                                 const screenshot::OwnApp& app);

}  // namespace platform
