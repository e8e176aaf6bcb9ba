// Checking and repairing UTF-8 text that arrives from a child process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

struct DecodeError {
  size_t index = 0;        // where the first bad sequence starts
  size_t length = 0;       // its bytes; 0 when the input ends inside a sequence
  std::string message() const;  // "invalid utf-8 sequence of 1 bytes from index 3"
};

// The first invalid sequence, or nullopt for valid UTF-8.
std::optional<DecodeError> first_error(std::string_view bytes);

// The text with each invalid sequence replaced by one U+FFFD.
std::string decode_lossy(std::string_view bytes);

}  // namespace utf8
