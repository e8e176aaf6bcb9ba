// Where the shell keeps things. Each lookup throws platform::Error with a
// display text when the folder cannot be resolved.
#pragma once

#include <filesystem>

#include "platform/error.h"

namespace platform {

class Paths {
 public:
  virtual ~Paths() = default;
  // Per-user application data, named after the bundle identifier ("capture.json" lives here).
  virtual std::filesystem::path app_data_dir() = 0;
  // Per-user log folder named after the bundle identifier.
  virtual std::filesystem::path app_log_dir() = 0;
  // Folder with the programs and data shipped beside the executable.
  virtual std::filesystem::path resource_dir() = 0;
  // The desktop's download folder, where files the user saves from the app land.
  virtual std::filesystem::path download_dir() = 0;
  // The running executable.
  virtual std::filesystem::path executable_path() = 0;
};

}  // namespace platform
