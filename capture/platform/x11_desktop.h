// The main X11 screen, composed without the app's own windows. Windows are
// redirected with the Composite extension for the moment of the capture so
// that the content of the windows under the app's own can be read whole.
#pragma once

#include "screenshot/desktop.h"

namespace platform {

// Whether this process may read the screen without asking: on X11 any client
// may, so this is whether the display can be reached. A Wayland desktop asks
// through its portal, so the answer there is no (no prompt is ever shown).
bool can_read_screen();

class X11Desktop : public screenshot::Desktop {
 public:
  screenshot::DesktopSnapshot capture_main_display(const screenshot::OwnApp& app) override;
};

}  // namespace platform
