#include "platform/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <deque>
#include <optional>
#include <string>

namespace platform {
namespace {

std::string text_property(Display* display, Window window, Atom property) {
  XTextProperty text{};
  if (!XGetTextProperty(display, window, &text, property) || !text.value) return {};
  std::string out(reinterpret_cast<const char*>(text.value), text.nitems);
  XFree(text.value);
  return out;
}

std::optional<uint32_t> cardinal_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
      Success)
    return std::nullopt;
  std::optional<uint32_t> out;
  if (data && type == XA_CARDINAL && format == 32 && items == 1)
    out = static_cast<uint32_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return out;
}

bool has_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                  &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

// A window manager puts the application's window inside its own frame; the
// application's window is the one with WM_STATE.
Window client_window(Display* display, Window top, Atom wm_state) {
  std::deque<Window> queue{top};
  while (!queue.empty()) {
    Window w = queue.front();
    queue.pop_front();
    if (has_property(display, w, wm_state)) return w;
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, w, &root_return, &parent_return, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) queue.push_back(children[i]);
      if (children) XFree(children);
    }
  }
  return top;
}

screenshot::WindowIdentity identify(Display* display, Window window) {
  screenshot::WindowIdentity identity;
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_name) identity.instance_name = hint.res_name, XFree(hint.res_name);
    if (hint.res_class) identity.class_name = hint.res_class, XFree(hint.res_class);
  }
  identity.pid = cardinal_property(display, window, XInternAtom(display, "_NET_WM_PID", False));
  identity.client_machine = text_property(display, window, XA_WM_CLIENT_MACHINE);
  return identity;
}

}  // namespace

std::vector<TopLevel> top_levels(Display* display, Window root, const screenshot::Rect& area,
                                 const screenshot::OwnApp& app) {
  std::vector<TopLevel> out;
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return out;
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  for (unsigned int i = 0; i < count; ++i) {  // bottom to top
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
    const int border = attributes.border_width;
    TopLevel top{children[i], {}, attributes.visual, attributes.depth};
    top.layer.frame = {attributes.x - area.x, attributes.y - area.y, attributes.width + 2 * border,
                       attributes.height + 2 * border};
    top.layer.own = screenshot::is_own_window(identify(display, client_window(display, children[i], wm_state)), app);
    out.push_back(std::move(top));
  }
  if (children) XFree(children);
  return out;
}

}  // namespace platform
