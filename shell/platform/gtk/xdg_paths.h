// Where the shell keeps things on a Linux desktop (XDG base directories).
#pragma once

#include "platform/paths.h"

namespace gtk_shell {

class XdgPaths : public platform::Paths {
 public:
  // $XDG_DATA_HOME/<bundle id>, else ~/.local/share/<bundle id>
  std::filesystem::path app_data_dir() override;
  // $XDG_STATE_HOME/<bundle id>/logs, else ~/.local/state/<bundle id>/logs
  std::filesystem::path app_log_dir() override;
  // "resources" beside the executable
  std::filesystem::path resource_dir() override;
  std::filesystem::path executable_path() override;
  // The XDG user download folder, else ~/Downloads
  std::filesystem::path download_dir() override;
};

}  // namespace gtk_shell
