/*
 * Turns the bytes of the executable path into text with two warning flags, and the finished record
 * into an ordered JSON object.
 */
#include "diagnostics/native_diagnostics.h"

#include <algorithm>

#include "halcyra/common/utf8.h"

namespace diagnostics {

PathFlags path_flags(std::string_view path_bytes) {
  PathFlags flags;
  flags.text = common::utf8_lossy(path_bytes);
  // Works on the repaired text: an invalid byte has become EF BF BD by now and still counts as
  // non-ASCII. The cast is needed where char is signed, since 0xC3 would otherwise compare as -61.
  flags.has_non_ascii =
      std::any_of(flags.text.begin(), flags.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
  flags.has_spaces = flags.text.find(' ') != std::string::npos;
  return flags;
}

nlohmann::ordered_json to_json(const NativeDiagnostics& report) {
  // ordered_json keeps the order of insertion, so the order of these lines is the order of the
  // answer. A new member has to be placed where readers expect it.
  nlohmann::ordered_json out;
  out["platform"] = report.platform;
  out["app_version"] = report.app_version;
  out["os_build"] = report.os_build;
  out["os_ubr"] = report.os_ubr;
  out["os_display_version"] = report.os_display_version;
  out["os_product"] = report.os_product;
  out["webview2_version"] = report.webview2_version;
  out["is_admin"] = report.is_admin;
  out["exe_path"] = report.exe_path;
  out["path_has_non_ascii"] = report.path_has_non_ascii;
  out["path_has_spaces"] = report.path_has_spaces;
  out["mic_privacy_global"] = report.mic_privacy_global;
  out["mic_privacy_user"] = report.mic_privacy_user;
  out["mic_privacy_desktop_apps"] = report.mic_privacy_desktop_apps;
  out["remote_session"] = report.remote_session;
  out["scale_factor"] = report.scale_factor;
  out["service"] = report.service;
  out["capture"] = exclusion::to_json(report.capture);
  out["hotkeys"] = report.hotkeys;
  out["single_instance_conflict"] = report.single_instance_conflict;
  return out;
}

}  // namespace diagnostics
