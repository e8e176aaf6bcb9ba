/*
 * Resolves the shell's folders from the environment, GLib and the running executable. The data and
 * log folders share one lookup with a fallback under the home directory; nothing here creates a
 * folder.
 */
#include "platform/gtk/xdg_paths.h"

#include <glib.h>

#include <cstdlib>
#include <system_error>

#include "app/identity.h"

namespace gtk_shell {
namespace {

// An XDG variable only counts when it holds an absolute path.
std::filesystem::path base_dir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  // An unset, empty or relative value falls through to HOME: with "data" and HOME=/home/u, the
  // data base is /home/u/.local/share.
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') throw platform::Error("No home directory is known");
  return std::filesystem::path(home) / fallback_under_home;
}

}  // namespace

std::filesystem::path XdgPaths::app_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share") / app::kBundleId; }

std::filesystem::path XdgPaths::app_log_dir() {
  return base_dir("XDG_STATE_HOME", ".local/state") / app::kBundleId / "logs";
}

std::filesystem::path XdgPaths::resource_dir() { return executable_path().parent_path() / "resources"; }

std::filesystem::path XdgPaths::executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw platform::Error(ec.message());
  return path;
}

std::filesystem::path XdgPaths::download_dir() {
  // GLib owns this string, so it is copied into the returned path and not freed. It is null when
  // no such folder is configured.
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace gtk_shell
