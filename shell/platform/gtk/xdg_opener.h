// The desktop's opener: xdg-open for addresses and folders, the desktop's
// settings tool for settings panes. Both are looked up through PATH.
#pragma once

#include "platform/opener.h"

namespace gtk_shell {

class XdgOpener : public platform::Opener {
 public:
  void open_address(const std::string& url) override;
  void open_folder(const std::filesystem::path& folder) override;
  void open_settings_pane(const std::string& pane) override;
};

// The GNOME Settings panel that stands for a macOS pane text.
std::string settings_panel_for(const std::string& pane);

}  // namespace gtk_shell
