// The session item in the desktop's Secret Service (GNOME Keyring, KWallet and
// others) through libsecret. With no Secret Service on the session bus every
// call fails with the platform's own message; there is no file fallback.
#pragma once

#include <stdexcept>
#include <string>

#include "keychain/session_store.h"

namespace platform {

// A failure reported by the Secret Service; what() is its own message.
struct SecretServiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SecretServiceStore : public keychain::SessionStore {
 public:
  SecretServiceStore(std::string service, std::string account);
  void save(std::string_view bytes) override;
  std::optional<std::string> load() override;
  void clear() override;

 private:
  std::string service_;
  std::string account_;
};

}  // namespace platform
