// Global shortcuts in a Wayland session: the table bound through the desktop's
// shortcut service, reported as the desktop bound it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "hotkeys/portal/shortcut_service.h"
#include "hotkeys/report_registry.h"
#include "hotkeys/shortcut_callback.h"

namespace hotkeys::portal {

class DesktopRegistrar {
 public:
  DesktopRegistrar(ShortcutService& service, ReportRegistry& registry, GrabStyle style)
      : service_(service), registry_(registry), style_(style) {}

  // Asks for the binding once; the report is filled when the desktop answers.
  // Where the desktop has no shortcut service or refuses, every row reports
  // unregistered with the Wayland status.
  void register_all(AppHandle handle);

 private:
  void on_bound(const BindOutcome& outcome);
  void on_key(std::string_view id, HotkeyEventKind kind) const;

  ShortcutService& service_;
  ReportRegistry& registry_;
  GrabStyle style_;
  std::once_flag once_;
  std::unique_ptr<const AppHandle> handle_;
};

}  // namespace hotkeys::portal
