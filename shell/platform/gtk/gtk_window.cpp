/*
 * Carries out the overlay's window operations with GTK 3 calls on the window and its web view.
 * Operations that need the window get it through require(), which turns a destroyed window into a
 * platform::Error, while is_visible() simply answers false. GTK works in logical units and callers
 * mostly in physical pixels, so positions, sizes read back and monitors are converted by the scale
 * factor; set_size() alone takes logical units. Dragging first sends the web view a made-up button
 * release, then hands the pointer to the window manager.
 */
#include "platform/gtk/gtk_window.h"

#include <cmath>

namespace gtk_shell {
namespace {

// A 1920 by 1080 logical monitor at x = 1920 with scale 2 becomes 3840 by 2160 physical pixels at
// x = 3840.
platform::Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK speaks logical units; the shell's rules use physical pixels.
  return {{r.x * scale, r.y * scale},
          {static_cast<uint32_t>(r.width * scale), static_cast<uint32_t>(r.height * scale)},
          static_cast<double>(scale)};
}

}  // namespace

GtkWindow* GtkOverlayWindow::require() const {
  if (window_ == nullptr) throw platform::Error("the window is gone");
  return window_;
}

double GtkOverlayWindow::scale_factor() { return gtk_widget_get_scale_factor(GTK_WIDGET(require())); }

platform::Position GtkOverlayWindow::outer_position() {
  int x = 0, y = 0;
  gtk_window_get_position(require(), &x, &y);
  // GTK 3 scale factors are whole numbers, so the cast from double loses nothing.
  return position_.to_physical({x, y}, static_cast<int>(scale_factor()));
}

platform::Size GtkOverlayWindow::outer_size() {
  // Undecorated: the frame is the content.
  return inner_size();
}

platform::Size GtkOverlayWindow::inner_size() {
  int w = 0, h = 0;
  gtk_window_get_size(require(), &w, &h);
  auto s = static_cast<uint32_t>(scale_factor());
  // An 860 by 610 window at scale 2 reports 1720 by 1220.
  return {static_cast<uint32_t>(w) * s, static_cast<uint32_t>(h) * s};
}

void GtkOverlayWindow::set_position(platform::Position physical) {
  GtkWindow* window = require();
  platform::Position logical = position_.to_logical(physical, static_cast<int>(scale_factor()));
  gtk_window_move(window, logical.x, logical.y);
}

void GtkOverlayWindow::set_size(double logical_width, double logical_height) {
  GtkWindow* w = require();
  // Rounds to the nearest unit, so 100.5 becomes 101. Both results have to be at least 1, as
  // gtk_window_resize() rejects zero and negative sizes.
  int width = static_cast<int>(std::lround(logical_width));
  int height = static_cast<int>(std::lround(logical_height));
  // The page sizes the overlay. A fixed-size window only ever grows to its
  // child's request, never shrinks back, so the size is set on a resizable
  // window with the web view asking for no more than the new size.
  gtk_widget_set_size_request(web_view_, -1, -1);
  gtk_window_set_resizable(w, TRUE);
  gtk_window_resize(w, width, height);
}

void GtkOverlayWindow::show() { gtk_widget_show(GTK_WIDGET(require())); }

void GtkOverlayWindow::hide() { gtk_widget_hide(GTK_WIDGET(require())); }

bool GtkOverlayWindow::is_visible() { return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)); }

void GtkOverlayWindow::set_always_on_top(bool on) { gtk_window_set_keep_above(require(), on); }

void GtkOverlayWindow::set_focusable(bool on) {
  GtkWindow* w = require();
  gtk_window_set_accept_focus(w, on);
  // Set along with accept_focus, so that showing the window later follows the same choice as
  // clicking it.
  gtk_window_set_focus_on_map(w, on);
}

void GtkOverlayWindow::set_skip_taskbar(bool on) {
  GtkWindow* w = require();
  gtk_window_set_skip_taskbar_hint(w, on);
  gtk_window_set_skip_pager_hint(w, on);
}

void GtkOverlayWindow::set_focus() {
  GtkWindow* w = require();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  // There is no GdkWindow until the widget is realized, and a hidden window can't take focus.
  // Throwing tells the caller to show it first.
  if (gdk == nullptr || !gtk_widget_get_visible(GTK_WIDGET(w))) throw platform::Error("the window is not shown");
  gtk_window_present_with_time(w, GDK_CURRENT_TIME);
  gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

void GtkOverlayWindow::focus_web_view() {
  // Called only for its exception: web_view_ is a child of the window and must not be used once
  // that is gone.
  require();
  gtk_widget_grab_focus(web_view_);
}

void GtkOverlayWindow::start_dragging() {
  GtkWindow* w = require();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  // Each lookup may give null, and the chain carries it down to the one test on pointer.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) throw platform::Error("no pointer device");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Has to come before the move begins, while the web view still counts button 1 as pressed.
  release_button_in_web_view(pointer, x, y);
  // Button 1 and the root coordinates describe the press that is still held; the window manager
  // ends the move when that button is released.
  gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
}

// The move takes the pointer, so the web view never sees the press that started it end; it
// would take the user's next press for that release and lose their next click.
void GtkOverlayWindow::release_button_in_web_view(GdkDevice* pointer, int root_x, int root_y) {
  GdkWindow* target = gtk_widget_get_window(web_view_);
  // A web view that isn't realized has received no press, so there is nothing to release.
  if (target == nullptr) return;
  int x = 0, y = 0;
  // The event needs coordinates relative to the web view's own window as well as the root ones
  // passed in.
  gdk_window_get_device_position(target, pointer, &x, &y, nullptr);
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  // gdk_event_free() drops a reference to the window, so the event needs one of its own; without
  // it the web view's window would lose a reference on each drag.
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = x;
  release->button.y = y;
  release->button.x_root = root_x;
  release->button.y_root = root_y;
  // The state describes the moment just before the event, when button 1 was still down.
  release->button.state = GDK_BUTTON1_MASK;
  release->button.button = 1;
  gdk_event_set_device(release, pointer);
  // Delivers the event straight to the widget within this call, without a trip through the X
  // server or the event queue.
  gtk_widget_event(web_view_, release);
  gdk_event_free(release);
}

std::optional<platform::Monitor> GtkOverlayWindow::primary_monitor() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(require()));
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display may have no primary monitor set, so callers have to handle an empty result.
  if (monitor == nullptr) return std::nullopt;
  return to_monitor(monitor);
}

std::optional<platform::Monitor> GtkOverlayWindow::current_monitor() {
  GtkWidget* widget = GTK_WIDGET(require());
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (display == nullptr) return std::nullopt;
  // Creates the GdkWindow if there is none yet, so the monitor can be looked up before the window
  // is first shown.
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (monitor == nullptr) return std::nullopt;
  return to_monitor(monitor);
}

}  // namespace gtk_shell
