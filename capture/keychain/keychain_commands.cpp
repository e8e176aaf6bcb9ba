/*
 * Carries out the three session commands by moving raw bytes between a file descriptor and the
 * store, letting exceptions pass to the caller.
 */
#include "keychain/keychain_commands.h"

#include "app/output.h"
#include "keychain/session_input.h"

namespace keychain {

void keychain_save(SessionStore& store, int input_fd) {
  const std::string bytes = read_session_bytes(input_fd);
  store.save(bytes);
}

void keychain_load(SessionStore& store, int output_fd) {
  if (auto bytes = store.load()) helper::write_all(output_fd, *bytes);
}

void keychain_clear(SessionStore& store) { store.clear(); }

}  // namespace keychain
