// The overlay window on GTK 3: the platform's window operations.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/scaled_position.h"
#include "platform/window.h"

namespace gtk_shell {

// Carries out the platform's window operations on one GtkWindow and the web view inside it. Both
// are held as plain pointers and no reference is taken here, so forget() has to run when GTK
// destroys the window, or they would dangle. After that gtk_window() returns null, while label()
// still answers from its own copy.
class GtkOverlayWindow : public platform::Window {
 public:
  GtkOverlayWindow(std::string label, GtkWindow* window, GtkWidget* web_view)
      : label_(std::move(label)), window_(window), web_view_(web_view) {}

  std::string label() const override { return label_; }
  platform::Position outer_position() override;
  platform::Size outer_size() override;
  platform::Size inner_size() override;
  double scale_factor() override;
  void set_position(platform::Position physical) override;
  void set_size(double logical_width, double logical_height) override;
  void show() override;
  void hide() override;
  bool is_visible() override;
  void set_always_on_top(bool on) override;
  void set_focusable(bool on) override;
  void set_skip_taskbar(bool on) override;
  void set_focus() override;
  void focus_web_view() override;
  void start_dragging() override;
  std::optional<platform::Monitor> primary_monitor() override;
  std::optional<platform::Monitor> current_monitor() override;

  GtkWindow* gtk_window() const { return window_; }
  // Called when GTK destroys the window: every later operation fails.
  void forget() {
    window_ = nullptr;
    web_view_ = nullptr;
  }

 private:
  void release_button_in_web_view(GdkDevice* pointer, int root_x, int root_y);
  GtkWindow* require() const;
  std::string label_;
  GtkWindow* window_;
  GtkWidget* web_view_;
  // Remembers the last physical position asked for, so a pixel that logical units cannot express
  // survives a round trip through GTK.
  platform::ScaledPosition position_;
};

}  // namespace gtk_shell
