// Writing whole buffers to a file descriptor (standard output carries only data).
#pragma once

#include <string_view>

namespace helper {

// Writes every byte, retrying short writes. Throws std::system_error on failure.
void write_all(int fd, std::string_view bytes);

}  // namespace helper
