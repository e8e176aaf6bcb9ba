// The window operations the shell and the UI use, independent of any toolkit.
// Every operation runs on the event-loop thread and throws platform::Error
// carrying the platform's display text when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"

namespace platform {

// Physical pixels unless a name says logical.
struct Position {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Monitor {
  Position position;  // top-left of the display
  Size size;
  double scale_factor = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;

  virtual Position outer_position() = 0;
  virtual Size outer_size() = 0;
  virtual Size inner_size() = 0;
  virtual double scale_factor() = 0;
  virtual void set_position(Position physical) = 0;
  virtual void set_size(double logical_width, double logical_height) = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_visible() = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void set_focusable(bool on) = 0;
  virtual void set_skip_taskbar(bool on) = 0;
  // Gives the window keyboard focus; focus_web_view then hands it to the page.
  virtual void set_focus() = 0;
  virtual void focus_web_view() = 0;
  // Starts a user drag: the window follows the pointer until the button is released.
  virtual void start_dragging() = 0;

  // The display the platform calls primary, and the one the window is on.
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> current_monitor() = 0;
};

// Looks windows up by label. Returns nullptr when there is no such window.
class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  virtual Window* find(const std::string& label) = 0;
};

}  // namespace platform
