// The main display of a Wayland desktop, through the desktop's Screenshot
// portal (org.freedesktop.portal.Screenshot, non-interactive). The portal
// cannot leave one window out, so the shell hides its overlay for the capture.
#pragma once

#include <chrono>

#include "screenshot/desktop.h"

namespace platform {

inline constexpr const char* kNoScreenshotPortal =
    "Screenshots of a Wayland desktop need the desktop's Screenshot portal, and this desktop offers none. Install "
    "xdg-desktop-portal and the portal backend for your desktop (xdg-desktop-portal-gnome, -kde or -wlr).";
inline constexpr const char* kScreenshotRefused =
    "The desktop refused the screenshot. Allow HalcyraAI to take screenshots in your desktop's privacy settings.";
inline constexpr const char* kScreenshotFailed = "The desktop could not take the screenshot.";
inline constexpr const char* kScreenshotNoAnswer = "The desktop did not answer the screenshot request in time.";

class PortalDesktop : public screenshot::Desktop {
 public:
  explicit PortalDesktop(std::chrono::seconds answer_limit = std::chrono::seconds(60)) : answer_limit_(answer_limit) {}
  // The picture the portal wrote, read and then deleted; no window stack.
  screenshot::DesktopSnapshot capture_main_display(const screenshot::OwnApp& app) override;

 private:
  std::chrono::seconds answer_limit_;
};

}  // namespace platform
