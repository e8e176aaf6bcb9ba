#include "platform/gtk/xdg_opener.h"

#include <array>
#include <string_view>
#include <utility>

#include "halcyra/common/process.h"

namespace gtk_shell {
namespace {

void start(std::vector<std::string> argv) {
  common::SpawnOptions options;
  options.argv = std::move(argv);
  options.search_path = true;
  options.in = common::Stdio::null();
  options.out = common::Stdio::null();
  options.err = common::Stdio::null();
  common::spawn_detached(options);
}

}  // namespace

std::string settings_panel_for(const std::string& pane) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPanels{{
      {"com.apple.preference.security?Privacy_ScreenCapture", "privacy"},
      {"com.apple.preference.security?Privacy_Microphone", "microphone"},
      {"com.apple.preference.security?Privacy_Camera", "camera"},
      {"com.apple.preference.sound", "sound"},
      {"com.apple.preference.displays", "display"},
      {"com.apple.Software-Update-Settings.extension", "info-overview"},
  }};
  for (const auto& [mac, panel] : kPanels)
    if (mac == pane) return std::string(panel);
  return "";
}

void XdgOpener::open_address(const std::string& url) { start({"xdg-open", url}); }

void XdgOpener::open_folder(const std::filesystem::path& folder) { start({"xdg-open", folder.string()}); }

void XdgOpener::open_settings_pane(const std::string& pane) {
  std::string panel = settings_panel_for(pane);
  std::vector<std::string> argv{"gnome-control-center"};
  if (!panel.empty()) argv.push_back(panel);
  start(std::move(argv));
}

}  // namespace gtk_shell
