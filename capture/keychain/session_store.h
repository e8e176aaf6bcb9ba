// The one stored sign-in session: a generic-password item addressed by the
// application's bundle identifier (service) and the account "desktop-session".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keychain {

inline constexpr const char* kAccount = "desktop-session";

// Failures carry the platform's own description as what().
class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // Replaces the stored bytes as a whole, or adds the item when there is none.
  virtual void save(std::string_view bytes) = 0;
  // The stored bytes, or nullopt when no item exists.
  virtual std::optional<std::string> load() = 0;
  // Deletes the item; a missing item is not an error.
  virtual void clear() = 0;
};

}  // namespace keychain
