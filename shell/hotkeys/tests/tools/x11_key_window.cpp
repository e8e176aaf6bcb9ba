// Stands in for the application the user types into: maps a window, gives it
// the keyboard focus, says "focused" and then prints one line per key press it
// receives, "press KEYSYM ctrl|alt|shift..." (for example "press s ctrl"),
// until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11-key-window: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 600, 300, 200, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "x11-key-window");
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    } else if (event.type == FocusIn) {
      std::printf("focused\n");
      std::fflush(stdout);
    } else if (event.type == KeyPress) {
      KeySym keysym = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(keysym);
      std::string line = std::string("press ") + (name != nullptr ? name : "?");
      if (event.xkey.state & ControlMask) line += " ctrl";
      if (event.xkey.state & Mod1Mask) line += " alt";
      if (event.xkey.state & ShiftMask) line += " shift";
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }
}
