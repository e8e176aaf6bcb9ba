// Which windows on the display belong to the app, so the screenshot leaves
// them out: any instance of the app by its window class, and the windows of
// the process that started the helper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace screenshot {

// What a top-level window says about itself (X11 WM_CLASS, _NET_WM_PID,
// WM_CLIENT_MACHINE of its client window).
struct WindowIdentity {
  std::string instance_name;
  std::string class_name;
  std::optional<uint32_t> pid;
  std::string client_machine;
};

struct OwnApp {
  std::string bundle_id;        // e.g. "ai.halcyra.glass"
  std::string executable_name;  // e.g. "HalcyraGlass"
  uint32_t parent_pid = 0;
  std::string host_name;
};

// Window classes match without regard to case (toolkits capitalise the class
// from the program name). A process id counts only for a window of this host.
bool is_own_window(const WindowIdentity& window, const OwnApp& app);

}  // namespace screenshot
