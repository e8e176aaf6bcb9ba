// "keychain-save", "keychain-load" and "keychain-clear" over one SessionStore.
#pragma once

#include "keychain/session_store.h"

namespace keychain {

// Reads the whole input first; the store is touched only for a valid size.
void keychain_save(SessionStore& store, int input_fd);
// Writes the stored bytes unchanged, or nothing when none are stored.
void keychain_load(SessionStore& store, int output_fd);
void keychain_clear(SessionStore& store);

}  // namespace keychain
