/*
 * Registers the global shortcuts by the route the session supports and exposes the outcome as a
 * report. A Wayland session goes to the desktop registrar; otherwise a Registrar installs one
 * release handler and then grabs each table row through the platform backend. Both routes write to
 * the one registry behind report(), from which get_hotkey_report reads. The grab style comes from
 * an environment variable.
 */
#include "hotkeys/registration.h"

#include <cstdlib>
#include <string>

#include "halcyra/common/log.h"
#include "halcyra/common/session_type.h"
#include "hotkeys/portal/desktop_registrar.h"
#include "hotkeys/portal/portal_shortcut_service.h"
#include "hotkeys/x11/platform_backend.h"

namespace hotkeys {

// Keeps the handle of the first call; later ones are ignored. The release store pairs with the
// acquire load in on_released, so a handler that sees the pointer also sees the finished handle.
void Registrar::store_handle(AppHandle handle) {
  std::call_once(handle_once_, [&] {
    handle_ = std::make_unique<const AppHandle>(std::move(handle));
    stored_handle_.store(handle_.get(), std::memory_order_release);
  });
}

int32_t Registrar::on_released(const HotkeyEvent& event) const {
  return on_shortcut_released(event, stored_handle_.load(std::memory_order_acquire));
}

// If the handler could not be installed, no key is grabbed and every row carries the install
// status. Otherwise rows succeed or fail on their own, and one taken combination does not stop the
// rest.
std::vector<HotkeyReport> Registrar::register_rows(int32_t install_status) {
  std::vector<HotkeyReport> reports;
  reports.reserve(kShortcutCount);
  for (const Shortcut& row : shortcut_table()) {
    int32_t status = install_status;
    if (status == kStatusOk) {
      std::optional<uint32_t> key_code = macos_key_code(row.virtual_key);
      status = key_code
                   ? backend_.register_hot_key(*key_code, grab_modifiers(row, style_), HotkeyId{kSignature, row.id})
                   : kStatusUnsupportedKey;
    }
    reports.push_back(report_for(std::string(row.action), combo_text(row, style_), status));
  }
  return reports;
}

void Registrar::register_all(AppHandle handle) {
  store_handle(std::move(handle));
  // Shortcuts act when the combination is released, not when it is pressed.
  if (install_status_ != kStatusOk)
    install_status_ = backend_.install_handler(HotkeyEventKind::released,
                                               [this](const HotkeyEvent& event) { return on_released(event); });
  // The handle is stored and the handler installed before any grab, so an early key release finds
  // both. A failed install is tried again on the next call; a successful one is not repeated.
  registry_.replace(register_rows(*install_status_));
}

ReportRegistry& report() {
  // Built on first use, which happens while a registrar is being constructed, so it is destroyed
  // after that registrar.
  static ReportRegistry registry;
  return registry;
}

// Null and empty both mean the default and stay silent; an unknown value gives the same default
// with a warning.
GrabStyle grab_style_setting(const char* setting) {
  if (setting == nullptr || *setting == '\0') return GrabStyle::control_alt;
  if (std::optional<GrabStyle> style = parse_grab_style(setting)) return *style;
  common::log::warning("hotkeys", std::string("HALCYRA_SHORTCUTS=") + setting +
                                      " is not a known value (as-written, control-alt); grabbing Control+Alt");
  return GrabStyle::control_alt;
}

void register_hotkeys(AppHandle handle) {
  const GrabStyle style = grab_style_setting(std::getenv("HALCYRA_SHORTCUTS"));
  // X11 grabs through XWayland only see keys while our own window has focus;
  // a Wayland desktop binds global shortcuts through its portal instead.
  if (common::is_wayland_session(common::EnvLookup(::getenv))) {
    // The service comes first because the registrar keeps a reference to it. Statics are
    // initialised on the first call, so the style read then stays in force for later calls.
    static portal::PortalShortcutService service;
    static portal::DesktopRegistrar registrar(service, report(), style);
    registrar.register_all(std::move(handle));
    return;
  }
  // Both live until the process ends: the grabs stay for the whole run.
  static std::unique_ptr<HotkeyBackend> backend = x11::make_platform_backend();
  static Registrar registrar(*backend, report(), style);
  registrar.register_all(std::move(handle));
}

std::vector<HotkeyReport> get_hotkey_report() { return report().reports(); }

}  // namespace hotkeys
