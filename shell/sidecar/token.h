// The per-run access token the UI must present to the audio service.
#pragma once

#include <string>

namespace sidecar {

// 24 bytes from the kernel's secure random source as 48 lowercase hex digits.
// Throws std::system_error when no secure source can be read.
std::string random_token();

}  // namespace sidecar
