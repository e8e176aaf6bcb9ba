// Reading X11 drawables into pictures: TrueColor pixels of any depth, ARGB
// windows with their alpha.
#pragma once

#include <X11/Xlib.h>

#include "screenshot/image.h"

namespace platform {

// The drawable's area as a picture, or an empty one when the server refuses
// (for example a window that has just gone away).
screenshot::Image read_drawable(Display* display, Drawable drawable, int x, int y, int width, int height,
                                Visual* visual, int depth);

}  // namespace platform
