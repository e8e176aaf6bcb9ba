#include "app/placement.h"

#include <cmath>
#include <exception>

#include "halcyra/common/best_effort.h"

namespace app {

platform::Position placement_for(const platform::Monitor& display, const platform::Size& window_outer) {
  int64_t free_width = static_cast<int64_t>(display.size.width) - static_cast<int64_t>(window_outer.width);
  // Integer division truncates towards zero, also when the window is wider than the display.
  int64_t x = display.position.x + free_width / 2;
  int64_t y = display.position.y + static_cast<int64_t>(std::round(24.0 * display.scale_factor));
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

namespace {

// The primary display, else the one the window is on; none when neither can be read.
std::optional<platform::Monitor> display_for(platform::Window& window) {
  std::optional<platform::Monitor> display;
  common::best_effort("placement", "reading the primary display", [&] { display = window.primary_monitor(); });
  if (display) return display;
  common::best_effort("placement", "reading the window's display", [&] { display = window.current_monitor(); });
  return display;
}

}  // namespace

void place_main_window(platform::Window& window) {
  const std::optional<platform::Monitor> display = display_for(window);
  if (!display) return;

  platform::Size outer;
  if (!common::best_effort("placement", "reading the window size", [&] { outer = window.outer_size(); })) return;
  common::best_effort("placement", "placing the overlay", [&] { window.set_position(placement_for(*display, outer)); });
}

}  // namespace app
