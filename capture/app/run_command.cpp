/*
 * Connects a parsed command to the code that does the work and turns the outcome into an exit
 * status. run() picks the platform parts and calls the command with the standard descriptors;
 * failures travel up as exceptions. run_command() is the one place that catches them, prints a
 * single line and returns 1.
 */
#include "app/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>

#include "app/helper_error.h"
#include "app/output.h"
#include "capture/audio/capture.h"
#include "halcyra/common/identity.h"
#include "halcyra/common/session_type.h"
#include "keychain/keychain_commands.h"
#include "permission/status_report.h"
#include "platform/portal_desktop.h"
#include "platform/secret_service_store.h"
#include "platform/x11_desktop.h"
#include "screenshot/screenshot_command.h"

namespace helper {
namespace {

std::string host_name() {
  char name[256] = {};
  // The size passed leaves out the last byte of the zeroed array, so even a name cut short ends in
  // a null. On failure the name is empty.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The process id is that of the parent, the process that started the helper, not the helper's own.
screenshot::OwnApp own_app() {
  return {common::identity::kBundleId, common::identity::kExecutableName, static_cast<uint32_t>(::getppid()),
          host_name()};
}

void status_command() {
  permission::PermissionReport report;
  report.screen_recording = platform::can_read_screen();
  // Desktop Linux has no per-application microphone permission: any process
  // of the user may open the default input.
  report.microphone = permission::MicrophoneAuthorization::authorized;
  write_all(STDOUT_FILENO, permission::serialize_report(report));
}

int audio_command(Command command) {
  using capture::audio::Source;
  // The status of run_capture() is passed on unchanged. This is the only branch of run() that can
  // return something other than 0; the others return 0 or throw.
  return capture::audio::run_capture(command == Command::system_audio ? Source::system : Source::mic, STDOUT_FILENO,
                                     std::cerr);
}

int run(Command command) {
  platform::SecretServiceStore store(common::identity::kBundleId, keychain::kAccount);
  switch (command) {
    case Command::status:
      status_command();
      return 0;
    case Command::screenshot: {
      // Reading the screen through XWayland shows nothing of the other
      // applications: a Wayland desktop hands out screenshots through its portal.
      if (common::is_wayland_session(common::EnvLookup(::getenv))) {
        platform::PortalDesktop desktop;
        screenshot::screenshot_command(desktop, own_app(), STDOUT_FILENO);
        return 0;
      }
      platform::X11Desktop desktop;
      screenshot::screenshot_command(desktop, own_app(), STDOUT_FILENO);
      return 0;
    }
    case Command::system_audio:
    case Command::microphone:
      return audio_command(command);
    case Command::keychain_save:
      keychain::keychain_save(store, STDIN_FILENO);
      return 0;
    case Command::keychain_load:
      keychain::keychain_load(store, STDOUT_FILENO);
      return 0;
    case Command::keychain_clear:
      keychain::keychain_clear(store);
      return 0;
    case Command::keychain_other:
      return 0;
    case Command::unknown:
      throw HelperError(ErrorCode::unknown_command);
  }
  // Reached by a value that matches no case. Without a default label, the compiler can warn when a
  // new Command is not handled above.
  throw HelperError(ErrorCode::unknown_command);
}

}  // namespace

int run_command(Command command) {
  try {
    return run(command);
  } catch (const std::exception& error) {
    // Callers read one line: a platform text that spans several is joined.
    std::string line = error.what();
    // A text such as "denied\nby portal" is printed as "denied by portal", so the only line feed
    // is the one added at the end.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << line << '\n' << std::flush;
    return 1;
  }
}

}  // namespace helper
