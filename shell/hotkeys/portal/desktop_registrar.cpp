/*
 * Binds the shortcut table through the desktop's service and keeps the report registry in step
 * with its answers. The bind outcome replaces the whole report, and later trigger changes edit it
 * in place. Key releases are mapped back to a table row and passed to the same callback the X11
 * path uses.
 */
#include "hotkeys/portal/desktop_registrar.h"

#include <string>

#include "halcyra/common/log.h"

namespace hotkeys::portal {

void DesktopRegistrar::register_all(AppHandle handle) {
  std::call_once(once_, [&] {
    // Stored before bind because on_key hands this pointer on. The callbacks capture this, so the
    // registrar must outlive the service's use of them.
    handle_ = std::make_unique<const AppHandle>(std::move(handle));
    service_.bind(bind_request(style_), ServiceCallbacks{
                                            [this](BindOutcome outcome) { on_bound(outcome); },
                                            [this](std::string_view id, HotkeyEventKind kind) { on_key(id, kind); },
                                            [this](std::vector<BoundShortcut> changed) {
                                              registry_.update([&](std::vector<HotkeyReport>& list) {
                                                list = changed_reports(std::move(list), changed);
                                              });
                                            },
                                        });
  });
}

void DesktopRegistrar::on_bound(const BindOutcome& outcome) {
  if (!outcome.ok) {
    common::log::warning("hotkeys", "Wayland session: the desktop did not bind the global shortcuts (" + outcome.error +
                                        "); they are not available");
    // An empty bound list yields one unregistered row per shortcut, so the UI still sees the full
    // table.
    registry_.replace(bound_reports({}, style_));
    return;
  }
  std::vector<HotkeyReport> reports = bound_reports(outcome.bound, style_);
  size_t bound = 0;
  for (const HotkeyReport& report : reports) bound += report.desktop_bound ? 1 : 0;
  common::log::info("hotkeys", "Wayland session: the desktop bound " + std::to_string(bound) + " of " +
                                   std::to_string(reports.size()) + " global shortcuts");
  registry_.replace(std::move(reports));
}

void DesktopRegistrar::on_key(std::string_view id, HotkeyEventKind kind) const {
  // Shortcuts act when the combination is released, as on X11.
  if (kind != HotkeyEventKind::released) return;
  // An id that matches no row is ignored.
  const Shortcut* row = row_for_shortcut_id(id);
  if (row == nullptr) return;
  on_shortcut_released(HotkeyEvent{HotkeyEventKind::released, HotkeyId{kSignature, row->id}}, handle_.get());
}

}  // namespace hotkeys::portal
