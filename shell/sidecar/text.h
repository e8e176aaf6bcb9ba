// Text handling for what the audio service writes: its bytes are not trusted
// to be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace sidecar {

// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Without ASCII white space at either end.
std::string_view trim(std::string_view text);

}  // namespace sidecar
