/*
 * Carries out the page's window and system requests on the one main window. install puts the
 * handlers in the command table; they read their arguments, act through the shared ShellContext
 * and return a JSON value, and bad input or a refused address leaves as an exception. The
 * SIGNIN_HIDDEN flag links two of them: open_external_url sets it when it hides the window for a
 * sign-in, and hide_from_taskbar does nothing while it is set. Addresses and settings pages are
 * held against the allow lists before they are opened.
 */
#include "window/commands.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "app/identity.h"
#include "app/lifecycle.h"
#include "bridge/args.h"
#include "halcyra/common/best_effort.h"
#include "window/allow_lists.h"

namespace window {
namespace {

using bridge::Args;
using bridge::Json;
using bridge::Kind;

// There is one window; the page that calls is always the one in "main".
platform::Window& calling_window(app::ShellContext& context) {
  platform::Window* w = context.windows.find(app::kMainWindowLabel);
  if (w == nullptr) throw platform::Error("window not found");
  return *w;
}

void open_camera_pane(app::ShellContext& context) {
  // Relies on kCameraPage being in settings_pane_for's table; without that entry there would be no
  // value to take.
  context.opener.open_settings_pane(*settings_pane_for(kCameraPage));
}

Json move_window(app::ShellContext& context, const Json& raw) {
  Args args("move_window", raw);
  int32_t dx = args.i32("dx");
  int32_t dy = args.i32("dy");
  platform::Window& w = calling_window(context);
  platform::Position p = w.outer_position();
  // Offsets are added without clamping to the screen; wrap-around is not a position.
  int64_t x = static_cast<int64_t>(p.x) + dx;
  int64_t y = static_cast<int64_t>(p.y) + dy;
  // The sums were made in 64 bits, where they cannot overflow, and are now cut to the 32-bit
  // range: 2147483600 + 100 becomes 2147483647.
  w.set_position({static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                  static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))});
  return nullptr;
}

Json set_typing_focus(app::ShellContext& context, const Json& raw) {
  bool enabled = Args("set_typing_focus", raw).boolean("enabled");
  platform::Window& w = calling_window(context);
  // Set before the focus is asked for, as the window has to accept focus first. With enabled false
  // this is the only change.
  w.set_focusable(enabled);
  if (enabled) {
    w.set_focus();
    w.focus_web_view();
  }
  return nullptr;
}

Json hide_from_taskbar(app::ShellContext& context) {
  // During a sign-in the window is hidden on purpose, so it is neither changed nor raised.
  if (window::SIGNIN_HIDDEN.load()) return nullptr;
  platform::Window* w = context.windows.find(app::kMainWindowLabel);
  if (w == nullptr) return nullptr;
  common::best_effort("window", "hiding the overlay from the taskbar", [&] { w->set_skip_taskbar(true); });
  common::best_effort("window", "making the overlay unfocusable", [&] { w->set_focusable(false); });
  common::best_effort("window", "keeping the overlay on top", [&] { w->set_always_on_top(true); });
  common::best_effort("window", "keeping the overlay on top", [&] { w->set_always_on_top(true); });
  return nullptr;
}

Json open_external_url(app::ShellContext& context, const SigninActive& signin_active, const Json& raw) {
  std::string url = Args("open_external_url", raw).string("url");
  // Taken before the address check, which would refuse it: it is neither a web address nor a
  // mailto one.
  if (url == kCameraPage) {
    open_camera_pane(context);
    return nullptr;
  }
  if (!external_address_allowed(url)) throw std::runtime_error(kAddressNotAllowed);
  // Without a callback, or when the callback gives no answer, no sign-in is assumed and the window
  // stays as it is.
  std::optional<bool> active = signin_active ? signin_active() : std::optional<bool>(false);
  if (active.value_or(false)) {
    // Set before the window is touched, so that hide_from_taskbar leaves it alone from here on.
    window::SIGNIN_HIDDEN.store(true);
    platform::Window& w = calling_window(context);
    w.set_always_on_top(false);
    w.hide();
  }
  context.opener.open_address(url);
  return nullptr;
}

Json open_settings_page(app::ShellContext& context, const Json& raw) {
  std::string page = Args("open_settings_page", raw).string("page");
  std::optional<std::string> pane = settings_pane_for(page);
  if (!pane) throw std::runtime_error(kPageNotAllowed);
  // The opener gets the table's text, not the page's: "ms-settings:display" opens
  // com.apple.preference.displays.
  context.opener.open_settings_pane(*pane);
  return nullptr;
}

Json open_log_folder(app::ShellContext& context) {
  std::filesystem::path folder = context.paths.app_log_dir();
  std::error_code ignored;
  // A failure to create the folder is ignored, and opening it is still tried.
  std::filesystem::create_directories(folder, ignored);
  context.opener.open_folder(folder);
  return folder.string();
}

// The page's own window operations.
void add_window_operations(app::ShellContext& context, bridge::CommandTable& commands) {
  commands.add("window_inner_size", Kind::sync, [&context](const Json&) -> Json {
    platform::Size s = calling_window(context).inner_size();
    return {{"width", s.width}, {"height", s.height}};
  });
  commands.add("window_outer_position", Kind::sync, [&context](const Json&) -> Json {
    platform::Position p = calling_window(context).outer_position();
    return {{"x", p.x}, {"y", p.y}};
  });
  commands.add("window_scale_factor", Kind::sync,
               [&context](const Json&) -> Json { return calling_window(context).scale_factor(); });
  commands.add("window_set_size", Kind::sync, [&context](const Json& raw) -> Json {
    Args args("window_set_size", raw);
    double width = args.number("width");
    double height = args.number("height");
    // Written as a negated test so that NaN, for which each comparison is false, is refused too. 0
    // and 100000 are out, 99999.5 is in.
    if (!(width > 0 && height > 0 && width < 100000 && height < 100000))
      throw platform::Error("window size out of range");
    calling_window(context).set_size(width, height);
    return nullptr;
  });
  commands.add("window_set_position", Kind::sync, [&context](const Json& raw) -> Json {
    Args args("window_set_position", raw);
    calling_window(context).set_position({args.i32("x"), args.i32("y")});
    return nullptr;
  });
  commands.add("window_show", Kind::sync, [&context](const Json&) -> Json {
    calling_window(context).show();
    return nullptr;
  });
  commands.add("window_set_focusable", Kind::sync, [&context](const Json& raw) -> Json {
    calling_window(context).set_focusable(Args("window_set_focusable", raw).boolean("enabled"));
    return nullptr;
  });
  commands.add("window_set_always_on_top", Kind::sync, [&context](const Json& raw) -> Json {
    calling_window(context).set_always_on_top(Args("window_set_always_on_top", raw).boolean("enabled"));
    return nullptr;
  });
}

}  // namespace

// The handlers keep a reference to module.shell, which must outlive the command table; module
// itself is not kept.
void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  // A linked shutdown replaces the default one. It and signin_active are copied into the handlers,
  // which therefore do not need module.links after install returns.
  auto shutdown = module.links.shutdown_and_exit ? module.links.shutdown_and_exit : [] { app::shutdown_and_exit(); };
  auto signin_active = module.links.signin_active;

  commands.add("move_window", Kind::sync, [&context](const Json& a) { return move_window(context, a); });
  commands.add("begin_window_drag", Kind::sync, [&context](const Json&) -> Json {
    calling_window(context).start_dragging();
    return nullptr;
  });
  commands.add("set_typing_focus", Kind::sync, [&context](const Json& a) { return set_typing_focus(context, a); });
  commands.add("hide_from_taskbar", Kind::sync, [&context](const Json&) { return hide_from_taskbar(context); });
  commands.add("open_external_url", Kind::sync,
               [&context, signin_active](const Json& a) { return open_external_url(context, signin_active, a); });
  commands.add("open_settings_page", Kind::sync, [&context](const Json& a) { return open_settings_page(context, a); });
  commands.add("open_camera_settings", Kind::sync, [&context](const Json&) -> Json {
    open_camera_pane(context);
    return nullptr;
  });
  commands.add("open_log_folder", Kind::sync, [&context](const Json&) { return open_log_folder(context); });
  // Both names do the same. They are added as commands without a reply, since the handler is there
  // to end the program.
  for (const char* name : {"close_app", "kill_app"}) {
    commands.add(
        name, Kind::sync,
        [shutdown](const Json&) -> Json {
          shutdown();
          return nullptr;
        },
        /*replies=*/false);
  }
  add_window_operations(context, commands);
}

}  // namespace window
