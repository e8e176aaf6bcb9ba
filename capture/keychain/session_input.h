// Reading the session bytes that "keychain-save" is given on standard input.
#pragma once

#include <cstddef>
#include <string>

namespace keychain {

inline constexpr size_t kMaxSessionBytes = 16384;

bool is_valid_session_size(size_t bytes);

// Reads `fd` to its end, but never more than one byte past the limit: a larger
// input is rejected as soon as that byte arrives, without reading the rest.
// Throws helper::HelperError (invalid session size) for 0 or more than
// kMaxSessionBytes bytes, std::system_error when reading fails.
std::string read_session_bytes(int fd);

}  // namespace keychain
