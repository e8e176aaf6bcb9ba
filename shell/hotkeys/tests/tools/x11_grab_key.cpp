// Stands in for another application that holds a global shortcut: grabs one
// key combination on the root window, says "grabbed" and keeps it until killed.
// Usage: x11-grab-key KEYSYM [ctrl] [alt] [shift]   (for example: x11-grab-key s ctrl alt)
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool refused = false;

int note_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11-grab-key KEYSYM [ctrl] [alt] [shift]\n");
    return 2;
  }
  KeySym keysym = XStringToKeysym(argv[1]);
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "ctrl") == 0)
      modifiers |= ControlMask;
    else if (std::strcmp(argv[i], "alt") == 0)
      modifiers |= Mod1Mask;
    else if (std::strcmp(argv[i], "shift") == 0)
      modifiers |= ShiftMask;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || keysym == NoSymbol) {
    std::fprintf(stderr, "x11-grab-key: no display or unknown key %s\n", argv[1]);
    return 1;
  }
  XSetErrorHandler(note_error);
  XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display), False, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  if (refused) {
    std::fprintf(stderr, "x11-grab-key: %s is held by another client\n", argv[1]);
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  for (;;) pause();
}
