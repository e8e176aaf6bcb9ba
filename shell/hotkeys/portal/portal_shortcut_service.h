// The desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts)
// on the session bus: create a session, bind the shortcuts, then follow its
// Activated, Deactivated and ShortcutsChanged signals.
#pragma once

#include "hotkeys/portal/shortcut_service.h"

namespace hotkeys::portal {

class PortalShortcutService : public ShortcutService {
 public:
  // Talks to the portal from the calling thread's GLib main context (the event loop's).
  void bind(std::vector<PortalShortcut> shortcuts, ServiceCallbacks callbacks) override;
};

}  // namespace hotkeys::portal
