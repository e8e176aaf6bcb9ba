// Real screenshots of a private X display (scripts/with-xvfb.sh): windows of a
// known colour that count as the app's own must not be in the picture.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "helper_run.h"
#include "png_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using screenshot::Image;
using screenshot::Pixel;

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

unsigned long colour(Display* display, const char* name) {
  XColor exact{}, screen{};
  XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), name, &screen, &exact);
  return screen.pixel;
}

// A plain window filled by the server with one colour.
Window show_window(Display* display, int x, int y, int w, int h, const char* fill, const char* wm_class,
                   std::optional<long> pid) {
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour(display, fill);
  attributes.override_redirect = False;
  Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
  std::string instance = wm_class;
  XClassHint hint{instance.data(), instance.data()};
  XSetClassHint(display, window, &hint);
  if (pid) {
    long value = *pid;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

// A window whose client paints it on every Expose, as toolkits do (no
// background for the server to fill in), served from its own thread.
class ClientPaintedWindow {
 public:
  ClientPaintedWindow(int x, int y, int w, int h) : display_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    window_ =
        XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    XGCValues values{};
    values.foreground = colour(display_, "#00ff00");
    gc_ = XCreateGC(display_, window_, GCForeground, &values);
    XMapWindow(display_, window_);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
    // Painted once before anything is captured.
    while (paints_ == 0) ::usleep(10 * 1000);
  }
  ~ClientPaintedWindow() {
    stop_ = true;
    thread_.join();
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  int paints() const { return paints_; }

 private:
  void serve() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != Expose) continue;
        // Like a toolkit, redraw a moment later on the next frame.
        ::usleep(30 * 1000);
        XFillRectangle(display_, window_, gc_, 0, 0, 10000, 10000);
        XFlush(display_);
        ++paints_;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, 20);
    }
  }
  Display* display_;
  Window window_ = 0;
  GC gc_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> paints_{0};
};

bool is_colour(const Pixel& p, uint8_t r, uint8_t g, uint8_t b) {
  return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8;
}
bool is_red(const Pixel& p) { return is_colour(p, 255, 0, 0); }
bool is_green(const Pixel& p) { return is_colour(p, 0, 255, 0); }

size_t count_red(const Image& image) {
  size_t n = 0;
  for (const Pixel& p : image.pixels) n += is_red(p);
  return n;
}

// The red window at 500,300 (400 x 300) over the green one at 100,100 (600 x 400).
void expect_red_window_left_out(const Image& image) {
  EXPECT_EQ(count_red(image), 0u);
  EXPECT_TRUE(is_green(image.at(550, 350)));  // what the red window covered of the green one
  EXPECT_TRUE(is_green(image.at(699, 499)));
  EXPECT_TRUE(is_green(image.at(120, 120)));  // the rest of the green window is untouched
}

class X11Screenshot : public testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name && *name) display_.reset(XOpenDisplay(nullptr));
    HALCYRA_NEED_SERVICE(display_ != nullptr, "no X display (run under scripts/with-xvfb.sh)");
    width_ = DisplayWidth(display_.get(), 0);
    height_ = DisplayHeight(display_.get(), 0);
  }
  void TearDown() override {
    for (Window w : windows_) XDestroyWindow(display_.get(), w);
    if (display_) XSync(display_.get(), False);
  }

  Image capture(const std::string& name) {
    auto result = test_support::run_helper({"screenshot"});
    if (const char* folder = std::getenv("HALCYRA_TEST_OUTPUT"))
      std::ofstream(std::string(folder) + "/capture-screenshot-" + name + ".png", std::ios::binary) << result.out;
    EXPECT_TRUE(result.status.success()) << result.err;
    EXPECT_EQ(result.err, "");
    auto image = test_support::decode_png(result.out);
    EXPECT_TRUE(image) << "not one valid PNG (" << result.out.size() << " bytes)";
    return image.value_or(Image());
  }

  std::unique_ptr<Display, DisplayClose> display_;
  std::vector<Window> windows_;
  int width_ = 0, height_ = 0;
};

TEST_F(X11Screenshot, LeavesTheAppsOwnWindowsOutAndKeepsOthers) {
  struct Case {
    const char* what;
    const char* wm_class;
    std::optional<long> pid;
    bool red_shown;
  };
  const Case cases[] = {
      {"another application", "xcalc", std::nullopt, true},
      {"any instance of the app", "ai.halcyra.glass", std::nullopt, false},
      {"the window of the process that ran the helper", "overlay", static_cast<long>(::getpid()), false},
      {"a window of another process", "overlay", static_cast<long>(::getpid()) + 100000, true},
  };
  Display* display = display_.get();
  windows_.push_back(show_window(display, 100, 100, 600, 400, "#00ff00", "xeyes", std::nullopt));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window red = show_window(display, 500, 300, 400, 300, "#ff0000", c.wm_class, c.pid);
    Image image = capture(std::to_string(&c - cases));
    XDestroyWindow(display, red);
    XSync(display, False);
    ASSERT_EQ(image.width, static_cast<uint32_t>(width_));
    ASSERT_EQ(image.height, static_cast<uint32_t>(height_));
    if (c.red_shown) {
      EXPECT_EQ(count_red(image), 400u * 300u);
      continue;
    }
    expect_red_window_left_out(image);
  }
}

// The windows under the app's own have to paint again once the helper reads
// them off screen; what the app's window showed must not stay in their place.
TEST_F(X11Screenshot, WaitsForCoveredWindowsToPaintThemselves) {
  ClientPaintedWindow green(100, 100, 600, 400);
  Window red = show_window(display_.get(), 500, 300, 400, 300, "#ff0000", "ai.halcyra.glass", std::nullopt);
  windows_.push_back(red);
  expect_red_window_left_out(capture("client-painted"));
}

// With a window manager the top-level window is its frame; the app is
// recognised by the client window inside it, and the whole frame is left out.
TEST_F(X11Screenshot, AFrameAroundTheAppsWindowIsLeftOutWithIt) {
  Display* display = display_.get();
  windows_.push_back(show_window(display, 100, 100, 600, 400, "#00ff00", "xeyes", std::nullopt));
  Window frame = show_window(display, 500, 300, 400, 300, "#ff0000", "", std::nullopt);
  XDeleteProperty(display, frame, XA_WM_CLASS);
  windows_.push_back(frame);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colour(display, "#ff0000");
  Window client = XCreateWindow(display, frame, 10, 20, 380, 270, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel, &attributes);
  std::string name = "ai.halcyra.glass";
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(display, client, &hint);
  long state[2] = {1 /* NormalState */, 0};
  Atom wm_state = XInternAtom(display, "WM_STATE", False);
  XChangeProperty(display, client, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
  XMapWindow(display, client);
  XSync(display, False);
  expect_red_window_left_out(capture("framed"));
}

// Under a compositing manager the windows already live off screen; the helper
// reads them without waiting for repaints.
TEST_F(X11Screenshot, WorksUnderACompositingManager) {
  common::SpawnOptions options;
  options.argv = {"xcompmgr"};
  options.search_path = true;
  options.out = common::Stdio::null();
  options.err = common::Stdio::null();
  std::optional<common::Child> manager;
  try {
    manager = common::spawn(options);
  } catch (const std::system_error&) {
  }
  HALCYRA_NEED_SERVICE(manager.has_value(), "xcompmgr is not installed");
  Display* display = display_.get();
  const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
  for (int i = 0; i < 200 && XGetSelectionOwner(display, selection) == None; ++i) ::usleep(10 * 1000);
  const bool running = XGetSelectionOwner(display, selection) != None;
  if (running) {
    ClientPaintedWindow green(100, 100, 600, 400);
    Window red = show_window(display, 500, 300, 400, 300, "#ff0000", "ai.halcyra.glass", std::nullopt);
    windows_.push_back(red);
    ::usleep(200 * 1000);  // let the manager draw the screen once
    expect_red_window_left_out(capture("composited"));
  }
  manager->kill_and_wait();
  EXPECT_TRUE(running) << "xcompmgr did not take the compositing selection";
}

}  // namespace
