// Standard base64 (RFC 4648): the "+/" alphabet, "=" padding, no line breaks.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::string_view bytes);

}  // namespace common
