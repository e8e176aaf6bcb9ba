#include "secure_store/session_store.h"

#include <stdexcept>

#include "capture/helper_command.h"
#include "halcyra/common/utf8.h"

namespace secure_store {

void save_session(platform::Paths& paths, std::string_view data) {
  if (data.size() > kMaxSessionBytes) throw std::runtime_error(kSessionTooLarge);
  // An empty text still goes to the helper, which refuses it with its own text.
  capture_helper::helper_command(paths, "keychain-save", data);
}

std::optional<std::string> load_session(platform::Paths& paths) {
  std::string bytes = capture_helper::helper_command(paths, "keychain-load");
  if (bytes.empty()) return std::nullopt;
  if (auto error = common::first_utf8_error(bytes)) throw std::runtime_error(error->message());
  return bytes;
}

void clear_session(platform::Paths& paths) { capture_helper::helper_command(paths, "keychain-clear"); }

}  // namespace secure_store
