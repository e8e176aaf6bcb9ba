#include "screenshot/own_windows.h"

#include <algorithm>
#include <cctype>

namespace screenshot {
namespace {

bool same_name(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool is_own_window(const WindowIdentity& window, const OwnApp& app) {
  for (const std::string* name : {&window.instance_name, &window.class_name})
    if (same_name(*name, app.bundle_id) || same_name(*name, app.executable_name)) return true;
  const bool this_host = window.client_machine.empty() || window.client_machine == app.host_name;
  return window.pid && app.parent_pid > 1 && *window.pid == app.parent_pid && this_host;
}

}  // namespace screenshot
