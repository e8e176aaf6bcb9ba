/*
 * Opens addresses, folders and settings panes by starting a desktop program detached, with its
 * arguments passed as a list. Settings panes first go through a table that turns the macOS pane
 * text into a command and a message for when that command is missing.
 */
#include "platform/gtk/xdg_opener.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "halcyra/common/process.h"

namespace gtk_shell {
namespace {

void start(std::vector<std::string> argv) {
  common::SpawnOptions options;
  options.argv = std::move(argv);
  // The callers give bare program names, so they have to be looked up through PATH.
  options.search_path = true;
  options.in = common::Stdio::null();
  options.out = common::Stdio::null();
  options.err = common::Stdio::null();
  common::spawn_detached(options);
}

}  // namespace

SettingsOpener settings_opener_for(const std::string& pane) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPanels{{
      {"com.apple.preference.security?Privacy_ScreenCapture", "privacy"},
      {"com.apple.preference.security?Privacy_Microphone", "microphone"},
      {"com.apple.preference.security?Privacy_Camera", "camera"},
      {"com.apple.preference.sound", "sound"},
      {"com.apple.preference.displays", "display"},
  }};
  // System updates are GNOME Software's job on Linux, not a panel of GNOME Settings.
  if (pane == "com.apple.Software-Update-Settings.extension")
    return {{"gnome-software", "--mode=updates"},
            "GNOME Software is not installed, so system updates cannot be opened from here. Update the "
            "system with its package manager."};
  std::vector<std::string> argv{"gnome-control-center"};
  // Only an exact match adds a panel: "com.apple.preference.sound" gives "gnome-control-center
  // sound". An unknown pane adds nothing, so GNOME Settings is started without a panel argument.
  for (const auto& [mac, panel] : kPanels)
    if (mac == pane) argv.emplace_back(panel);
  return {std::move(argv),
          "GNOME Settings (gnome-control-center) is not installed, so this settings page cannot be opened. "
          "Open the desktop's own settings instead."};
}

void XdgOpener::open_address(const std::string& url) { start({"xdg-open", url}); }

void XdgOpener::open_folder(const std::filesystem::path& folder) { start({"xdg-open", folder.string()}); }

void XdgOpener::open_settings_pane(const std::string& pane) {
  SettingsOpener opener = settings_opener_for(pane);
  try {
    // Passes a copy of argv, leaving opener intact for the handler below.
    start(opener.argv);
  } catch (const std::system_error& e) {
    // A missing settings tool is worth saying in words; other failures keep the system's text.
    if (e.code() == std::errc::no_such_file_or_directory) throw std::runtime_error(opener.missing_text);
    // A bare throw keeps the original std::system_error with its code and text.
    throw;
  }
}

}  // namespace gtk_shell
