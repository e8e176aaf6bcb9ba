// Where the overlay goes: top centre of the primary display.
#pragma once

#include <optional>

#include "platform/window.h"

namespace app {

// x = left + (display width - window width) / 2 (truncating),
// y = top + round(24 * scale), half away from zero.
platform::Position placement_for(const platform::Monitor& display, const platform::Size& window_outer);

// Moves the window by the rule above; every failure leaves it where it is.
void place_main_window(platform::Window& window);

}  // namespace app
