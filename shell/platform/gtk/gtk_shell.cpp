/*
 * Starts the GTK program and wires its parts together, then runs the main loop until the process
 * ends. run() reads the options, picks the window system, initializes GTK and builds one Shell
 * that is never freed, so signal handlers and pool tasks can hold plain pointers to it. Page calls
 * go from the web view to the dispatcher and on to one of three thread pools, while GTK signals
 * become window events passed to the emitter and the module hooks. The order of construction
 * matters: dispatcher, web view, emitter, window, modules, and only then the page load. Both a
 * normal end and a lost display stop the audio service before leaving through _exit.
 */
#include "platform/gtk/gtk_shell.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/identity.h"
#include "app/lifecycle.h"
#include "app/modules.h"
#include "app/start_sequence.h"
#include "app/window_events.h"
#include "bridge/dispatcher.h"
#include "halcyra/common/log.h"
#include "halcyra/common/session_type.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/xdg_opener.h"
#include "platform/gtk/xdg_paths.h"

namespace gtk_shell {
namespace {

struct Options {
  bool automation = false;
  std::string dev_url;
  WebKitHardwareAccelerationPolicy acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
};

// The environment is read before the arguments, so an address from HALCYRA_UI_DEV_URL wins and
// --dev fills in the default only when none was given. Empty variables count as unset, and unknown
// arguments are ignored.
Options parse_options(int argc, char** argv) {
  Options o;
  if (const char* dev = std::getenv("HALCYRA_UI_DEV_URL"); dev != nullptr && dev[0] != '\0') o.dev_url = dev;
  if (const char* gl = std::getenv("HALCYRA_HARDWARE_ACCELERATION"); gl != nullptr && gl[0] != '\0') {
    // An unknown value is logged and leaves the policy at NEVER, so a typing mistake doesn't keep
    // the shell from starting.
    if (auto policy = acceleration_policy_from(gl)) {
      o.acceleration = *policy;
    } else {
      common::log::warning("web-view", std::string("HALCYRA_HARDWARE_ACCELERATION=") + gl +
                                           " is not a known value (never, always); hardware acceleration stays off");
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--automation")
      o.automation = true;
    else if (arg == "--dev" && o.dev_url.empty())
      o.dev_url = app::kDevServerUrl;
  }
  return o;
}

class Registry : public platform::WindowRegistry {
 public:
  platform::Window* find(const std::string& label) override {
    // Gives nullptr for another label, before set_main(), and once the overlay no longer has a GTK
    // window, so callers have to check the result on each lookup.
    return main_ != nullptr && label == main_->label() && main_->gtk_window() != nullptr ? main_ : nullptr;
  }
  void set_main(GtkOverlayWindow* w) { main_ = w; }

 private:
  GtkOverlayWindow* main_ = nullptr;
};

// Everything the running shell owns; lives until the process ends.
struct Shell {
  GtkEventLoop loop;
  Registry windows;
  XdgPaths paths;
  XdgOpener opener;
  // Separate pools keep one kind of work from starving another: two long waits can fill long_waits
  // while the other pools still take tasks.
  boost::asio::thread_pool workers{4};
  boost::asio::thread_pool blocking{8};
  boost::asio::thread_pool long_waits{2};
  bridge::CommandTable commands;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  std::unique_ptr<bridge::Dispatcher> dispatcher;
  std::unique_ptr<AppWebView> web_view;
  std::unique_ptr<WebViewEmitter> emitter;
  std::unique_ptr<GtkOverlayWindow> main;
  std::unique_ptr<app::ShellContext> context;
  // Starting values that no real window has, so the first configure event reports both a move and
  // a resize.
  int last_x = INT32_MIN, last_y = INT32_MIN, last_w = -1, last_h = -1;
};

// Uses shell.emitter without a check, so the emitter has to exist before the window's signals are
// connected.
void window_event(Shell& shell, app::WindowEvent event) {
  app::on_window_event(app::kMainWindowLabel, event, *shell.emitter, shell.hooks);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // TRUE tells GTK the close request was handled and keeps the window; FALSE lets the default
  // handler destroy it, which leads to on_destroy().
  return app::on_window_event(app::kMainWindowLabel, app::WindowEvent::close_requested, *shell.emitter, shell.hooks)
             ? TRUE
             : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // Comes before the event, so that the overlay has let go of the GTK window by the time the hooks
  // for destroyed run.
  shell.main->forget();
  window_event(shell, app::WindowEvent::destroyed);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // A configure event carries position and size together, whichever changed, so both are compared
  // with the last ones. Going from (10, 10) to (50, 10) at an unchanged 860 by 610 reports moved
  // only.
  if (e->x != shell.last_x || e->y != shell.last_y) window_event(shell, app::WindowEvent::moved);
  if (e->width != shell.last_w || e->height != shell.last_h) window_event(shell, app::WindowEvent::resized);
  shell.last_x = e->x;
  shell.last_y = e->y;
  shell.last_w = e->width;
  shell.last_h = e->height;
  return FALSE;
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  window_event(*static_cast<Shell*>(data), app::WindowEvent::scale_factor_changed);
}

void on_theme_changed(GObject*, GParamSpec*, gpointer data) {
  window_event(*static_cast<Shell*>(data), app::WindowEvent::theme_changed);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  window_event(*static_cast<Shell*>(data), app::WindowEvent::focused);
  return FALSE;
}

// SIGTERM, SIGINT and SIGHUP end the loop like Quit from an application menu would.
gboolean on_quit_signal(gpointer) {
  // Makes gtk_main() return, so run() goes on to its shutdown steps. GLib calls this from the main
  // loop and not inside the signal handler, which is why GTK may be used here.
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

GtkWindow* create_main_window(Shell& shell) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, app::kProductName);
  gtk_window_set_role(window, app::kMainWindowLabel);
  gtk_window_set_default_size(window, 860, 610);
  GdkGeometry hints{};
  hints.min_width = 140;
  hints.min_height = 32;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  // The overlay starts without taking keyboard focus, neither when clicked nor when mapped;
  // set_focusable() changes both hints later.
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  // Transparent: an RGBA visual and nothing painted behind the page.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  // The visual has to be chosen before the widget is realized. Without an RGBA visual on the
  // screen the window keeps its default one and can't be transparent.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, rgba);
  gtk_widget_set_app_paintable(widget, TRUE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: transparent; box-shadow: none; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference, so the provider outlives this one.
  g_object_unref(css);

  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), &shell);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &shell);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &shell);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_changed), &shell);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), &shell);
  // The settings object belongs to the whole process and outlives the window, so this handler can
  // still fire after the window is destroyed. It needs the Shell to stay allocated.
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), &shell);
  return window;
}

// Queued as an idle callback, so the start steps run once the main loop is turning. Removing the
// source makes it a single run.
gboolean run_setup(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  app::setup(shell.windows, shell.steps);
  return G_SOURCE_REMOVE;
}

// X errors GDK does not trap end the process. A window destroyed by another
// client makes the drawing still queued for it fail with BadWindow or
// BadDrawable; those are expected then, and the destruction itself arrives
// next and ends the shell the regular way, audio service stopped.
XErrorHandler gdk_error_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  // Other errors go to the handler GDK had installed, which keeps GDK's own error traps working.
  return gdk_error_handler ? gdk_error_handler(display, error) : 0;
}

// The display connection is gone: no window is left to close, but the audio
// service must not outlive the shell.
int on_x_io_error(Display*) {
  // All cleanup has to happen in here, because Xlib ends the process when an I/O error handler
  // returns. _exit skips static destructors and exit handlers, which could still try to use the
  // dead connection.
  app::stop_for_exit();
  common::log::error("shell", "the connection to the display was lost");
  ::_exit(1);
}

void install_x_error_handlers() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  // Needs GTK to be initialized already: only then is the handler returned here GDK's own, the one
  // on_x_error() passes errors on to.
  gdk_error_handler = XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
}

[[noreturn]] void fail_to_start(const std::string& error) {
  common::log::error("shell", "failed to start: " + error);
  std::exit(1);
}

}  // namespace

// A native Wayland window can neither place itself nor stay above other
// applications without compositor-specific protocols, so in a Wayland session
// the overlay is an X11 window through XWayland.
void choose_window_system() {
  // Has to run before gtk_init_check(), since GDK picks its backend when it opens the display.
  if (!common::is_wayland_session(common::EnvLookup(::getenv))) return;
  gdk_set_allowed_backends("x11");
  common::log::info("shell", "Wayland session: the overlay runs through XWayland, so it can be placed and kept above");
}

void run(int argc, char** argv) {
  // Parsed before GTK starts, because gtk_init_check() may remove the arguments it recognizes from
  // argv.
  Options options = parse_options(argc, argv);
  g_set_prgname(app::kExecutableName);
  g_set_application_name(app::kProductName);
  choose_window_system();
  // Unlike gtk_init(), this returns false when no display opens, which leaves room to log a reason
  // that fits the session type.
  if (!gtk_init_check(&argc, &argv)) {
    if (common::is_wayland_session(common::EnvLookup(::getenv)))
      fail_to_start(
          "no X display is available: in a Wayland session the overlay needs XWayland (DISPLAY is not set or cannot be "
          "opened)");
    fail_to_start("no display is available (DISPLAY is not set or cannot be opened)");
  }
  install_x_error_handlers();

  auto* shell = new Shell();  // lives until the process ends
  std::filesystem::path data_dir;
  try {
    data_dir = shell->paths.app_data_dir() / "webkit";
  } catch (const std::exception& e) {
    fail_to_start(e.what());
  }

  // Each executor hands its task to one pool and returns at once, so command handlers run off the
  // GTK thread.
  bridge::Executors executors{
      [shell](std::function<void()> task) { boost::asio::post(shell->workers, std::move(task)); },
      [shell](std::function<void()> task) { boost::asio::post(shell->blocking, std::move(task)); },
      [shell](std::function<void()> task) { boost::asio::post(shell->long_waits, std::move(task)); }};
  shell->dispatcher = std::make_unique<bridge::Dispatcher>(shell->commands, executors);
  shell->web_view =
      std::make_unique<AppWebView>(WebViewOptions{options.automation, options.dev_url, data_dir, options.acceleration},
                                   *shell->dispatcher, shell->loop);
  shell->emitter = std::make_unique<WebViewEmitter>(*shell->web_view, shell->loop);

  // The emitter is in place by now, as the handlers connected in here dereference it. shell->main
  // follows before the loop starts delivering events.
  GtkWindow* window = create_main_window(*shell);
  gtk_container_add(GTK_CONTAINER(window), shell->web_view->widget());
  gtk_widget_show(shell->web_view->widget());
  shell->main = std::make_unique<GtkOverlayWindow>(app::kMainWindowLabel, window, shell->web_view->widget());
  shell->windows.set_main(shell->main.get());

  shell->context = std::make_unique<app::ShellContext>(
      app::ShellContext{shell->loop, shell->windows, *shell->emitter, shell->paths, shell->opener});
  shell->context->web_engine_version = std::to_string(webkit_get_major_version()) + "." +
                                       std::to_string(webkit_get_minor_version()) + "." +
                                       std::to_string(webkit_get_micro_version());
  try {
    // Modules add their commands, start steps and window hooks here, before load(), so that the
    // page can't call a command that has yet to be added.
    app::install_modules(*shell->context, shell->commands, shell->steps, shell->hooks);
  } catch (const std::exception& e) {
    fail_to_start(e.what());
  }

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_quit_signal, nullptr);
  shell->web_view->load();
  g_idle_add(run_setup, shell);
  gtk_main();

  // The loop has exited: stop the audio service and end.
  shell->loop.close();
  app::stop_for_exit();
  // _exit doesn't flush stdio, so buffered output is written out first. It also skips joining the
  // pools, so a task still waiting in one can't hold up the end of the process.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace gtk_shell
