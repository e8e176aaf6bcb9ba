// The desktop's opener for web addresses, folders and system settings panes.
// Each call starts a detached program (never through a shell) and does not
// wait for it; it throws std::system_error with the system's text when the
// program cannot be started (a plain sentence when the program is not installed).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // A web address in the user's browser.
  virtual void open_address(const std::string& url) = 0;
  // A folder in the file manager.
  virtual void open_folder(const std::filesystem::path& folder) = 0;
  // A system settings pane, named by its macOS pane text
  // ("com.apple.preference.sound"); the platform maps it to its own settings.
  virtual void open_settings_pane(const std::string& pane) = 0;
};

}  // namespace platform
