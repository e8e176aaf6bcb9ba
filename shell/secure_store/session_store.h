// The UI's long-lived sign-in session, kept in the desktop keyring through the
// capture helper's keychain commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace secure_store {

inline constexpr size_t kMaxSessionBytes = 16384;
inline constexpr const char* kSessionTooLarge = "session too large";

// Throws std::runtime_error("session too large") for more than 16384 bytes,
// without starting the helper; otherwise the helper's failure text.
void save_session(platform::Paths& paths, std::string_view data);
// nullopt when nothing is stored. Stored bytes that are not UTF-8 fail with
// the decoding error's text ("invalid utf-8 sequence of 1 bytes from index 3").
std::optional<std::string> load_session(platform::Paths& paths);
void clear_session(platform::Paths& paths);

}  // namespace secure_store
