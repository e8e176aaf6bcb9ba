// The desktop's opener: xdg-open for addresses and folders, GNOME Settings for settings panes
// (GNOME Software for system updates). All are looked up through PATH.
#pragma once

#include <string>
#include <vector>

#include "platform/opener.h"

namespace gtk_shell {

class XdgOpener : public platform::Opener {
 public:
  void open_address(const std::string& url) override;
  void open_folder(const std::filesystem::path& folder) override;
  void open_settings_pane(const std::string& pane) override;
};

// The program that shows the Linux counterpart of a macOS pane text, and what to tell the user
// when that program is not installed.
struct SettingsOpener {
  std::vector<std::string> argv;
  std::string missing_text;
};
SettingsOpener settings_opener_for(const std::string& pane);

}  // namespace gtk_shell
