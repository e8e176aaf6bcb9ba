// Decoding %XX escapes in addresses.
#pragma once

#include <string>
#include <string_view>

namespace common {

enum class PlusSign { literal, space };

// Replaces each well-formed %XX escape by its byte; malformed escapes stay as
// they are. In a query string a '+' stands for a space (PlusSign::space).
std::string percent_decode(std::string_view text, PlusSign plus = PlusSign::literal);

}  // namespace common
