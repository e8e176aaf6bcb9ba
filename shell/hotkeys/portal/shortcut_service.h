// The seam to the desktop's shortcut service: bind the table once, then hear
// which shortcut the user pressed and released.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkeys/hotkey_backend.h"
#include "hotkeys/portal/shortcut_binding.h"

namespace hotkeys::portal {

// How binding ended: the shortcuts the desktop bound, or why it bound none.
struct BindOutcome {
  bool ok = false;
  std::vector<BoundShortcut> bound;
  std::string error;
};

struct ServiceCallbacks {
  std::function<void(BindOutcome)> bound;                              // called once
  std::function<void(std::string_view id, HotkeyEventKind kind)> key;  // pressed or released
  std::function<void(std::vector<BoundShortcut>)> changed;             // the user picked other triggers
};

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  // Asks the desktop to bind `shortcuts`; the callbacks run on the event-loop thread.
  virtual void bind(std::vector<PortalShortcut> shortcuts, ServiceCallbacks callbacks) = 0;
};

}  // namespace hotkeys::portal
