#include "platform/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/helper_error.h"
#include "halcyra/common/session_type.h"
#include "platform/x11_pixels.h"
#include "platform/x11_windows.h"

namespace platform {
namespace {

using screenshot::Image;
using screenshot::Rect;

// Windows may disappear while we read them; such errors only drop that window.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect main_display_rect(Display* display, Window root) {
  Rect whole{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (!monitors) return whole;
  Rect chosen = whole;
  if (count > 0) {
    int index = 0;
    for (int i = 0; i < count; ++i)
      if (monitors[i].primary) index = i;
    chosen = {monitors[index].x, monitors[index].y, monitors[index].width, monitors[index].height};
  }
  XRRFreeMonitors(monitors);
  return chosen;
}

// Frames of the app's own windows that show on the display.
std::vector<Rect> own_frames(const std::vector<TopLevel>& windows, const Rect& display_rect) {
  std::vector<Rect> frames;
  for (const TopLevel& top : windows)
    if (top.layer.own && intersects(top.layer.frame, display_rect)) frames.push_back(top.layer.frame);
  return frames;
}

// Another application's window that overlaps the app's own windows (below or
// above them): its content is needed to paint their place again.
bool overlaps_own(const TopLevel& top, const std::vector<Rect>& own) {
  if (top.layer.own) return false;
  for (const Rect& frame : own)
    if (intersects(top.layer.frame, frame)) return true;
  return false;
}

bool compositing_manager_running(Display* display) {
  std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

// Without a compositing manager the windows had no off-screen content until we
// redirected them; the server asks their clients to repaint. Wait until those
// repaints settle (a short quiet spell), bounded so a stuck client cannot hold
// the screenshot.
void wait_for_repaint(Display* display, const std::vector<Window>& windows) {
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) return;
  std::vector<Damage> damages;
  for (Window w : windows) damages.push_back(XDamageCreate(display, w, XDamageReportNonEmpty));
  XSync(display, False);
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(1000);
  auto quiet_until = clock::now() + std::chrono::milliseconds(120);
  while (clock::now() < std::min(deadline, quiet_until)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
        quiet_until = clock::now() + std::chrono::milliseconds(120);
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, 10);
  }
  for (Damage d : damages) XDamageDestroy(display, d);
  XSync(display, False);
}

Image root_background(Display* display, Window root, const Rect& area) {
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, XInternAtom(display, name, True), 0, 1, False, XA_PIXMAP, &type, &format,
                           &items, &after, &data) != Success)
      continue;
    Pixmap pixmap = (data && type == XA_PIXMAP && items == 1) ? *reinterpret_cast<Pixmap*>(data) : None;
    if (data) XFree(data);
    if (pixmap == None) continue;
    Image image =
        read_drawable(display, pixmap, area.x, area.y, area.width, area.height,
                      DefaultVisual(display, DefaultScreen(display)), DefaultDepth(display, DefaultScreen(display)));
    if (image.width == static_cast<uint32_t>(area.width)) return image;
  }
  return {};
}

}  // namespace

bool can_read_screen() {
  if (common::is_wayland_session(common::EnvLookup(::getenv))) return false;
  DisplayPtr display(XOpenDisplay(nullptr));
  return display != nullptr;
}

screenshot::DesktopSnapshot X11Desktop::capture_main_display(const screenshot::OwnApp& app) {
  DisplayPtr owned(XOpenDisplay(nullptr));
  if (!owned) throw helper::HelperError(helper::ErrorCode::no_display);
  Display* display = owned.get();
  XSetErrorHandler(ignore_x_error);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Rect area = main_display_rect(display, root);
  if (area.width <= 0 || area.height <= 0) throw helper::HelperError(helper::ErrorCode::no_display);

  screenshot::DesktopSnapshot snapshot;
  const Rect display_rect{0, 0, area.width, area.height};
  std::vector<TopLevel> windows = top_levels(display, root, area, app);
  std::vector<Rect> own = own_frames(windows, display_rect);
  if (!own.empty()) {
    int event_base = 0, error_base = 0, major = 0, minor = 2;
    if (!XCompositeQueryExtension(display, &event_base, &error_base) ||
        !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2))
      throw screenshot::DesktopError(
          "The X server has no Composite extension, so the HalcyraAI overlay cannot be left out of the screenshot.");
    const bool already_redirected = compositing_manager_running(display);
    XCompositeRedirectSubwindows(display, root, CompositeRedirectAutomatic);
    XSync(display, False);
    if (!already_redirected) {
      std::vector<Window> under;
      for (const TopLevel& top : windows)
        if (overlaps_own(top, own)) under.push_back(top.window);
      wait_for_repaint(display, under);
    }
    // Hold other clients still while the windows and the screen are read, so
    // they show one moment; windows may have come or moved while we waited.
    XGrabServer(display);
    windows = top_levels(display, root, area, app);
    own = own_frames(windows, display_rect);
    for (TopLevel& top : windows) {
      if (!overlaps_own(top, own)) continue;
      Pixmap pixmap = XCompositeNameWindowPixmap(display, top.window);
      top.layer.content =
          read_drawable(display, pixmap, 0, 0, top.layer.frame.width, top.layer.frame.height, top.visual, top.depth);
      XFreePixmap(display, pixmap);
    }
    snapshot.background = root_background(display, root, area);
  }

  snapshot.screen = read_drawable(display, root, area.x, area.y, area.width, area.height,
                                  DefaultVisual(display, screen), DefaultDepth(display, screen));
  if (!own.empty()) {
    XUngrabServer(display);
    XCompositeUnredirectSubwindows(display, root, CompositeRedirectAutomatic);
    XSync(display, False);
  }
  if (snapshot.screen.width != static_cast<uint32_t>(area.width))
    throw screenshot::DesktopError("The X server did not return the screen's image.");
  for (TopLevel& top : windows) snapshot.stack.push_back(std::move(top.layer));
  return snapshot;
}

}  // namespace platform
