// Registering the shortcut table with a backend and keeping the outcome.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hotkeys/hotkey_backend.h"
#include "hotkeys/report_registry.h"
#include "hotkeys/shortcut_callback.h"
#include "hotkeys/shortcut_table.h"

namespace hotkeys {

// The registration state of one backend: the registry it reports into and the
// application handle its callback uses, stored once by the first registration.
class Registrar {
 public:
  Registrar(HotkeyBackend& backend, ReportRegistry& registry, GrabStyle style = GrabStyle::control_alt)
      : backend_(backend), registry_(registry), style_(style) {}

  // Installs the released-key callback (once), registers every row in table order and
  // replaces the registry's list with one report per row. Never fails as a
  // whole: every problem shows in the report.
  void register_all(AppHandle handle);

  // The callback the backend calls when a hot key is released.
  int32_t on_released(const HotkeyEvent& event) const;

 private:
  void store_handle(AppHandle handle);
  std::vector<HotkeyReport> register_rows(int32_t install_status);

  HotkeyBackend& backend_;
  ReportRegistry& registry_;
  GrabStyle style_;
  std::optional<int32_t> install_status_;
  std::once_flag handle_once_;
  std::unique_ptr<const AppHandle> handle_;
  std::atomic<const AppHandle*> stored_handle_{nullptr};
};

// The grab style the HALCYRA_SHORTCUTS setting asks for (`setting` may be
// null); an unknown value is logged and gives the Control+Alt form.
GrabStyle grab_style_setting(const char* setting);

// The process's own registration: opens the platform backend on first use
// and registers into `report()`, in the style HALCYRA_SHORTCUTS asks for. Called once by the start sequence, on the
// event-loop thread.
void register_hotkeys(AppHandle handle);

// A copy of the process registry's list; empty before registration and when
// its lock is poisoned.
std::vector<HotkeyReport> get_hotkey_report();

}  // namespace hotkeys
