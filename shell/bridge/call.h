// One message from the page's bridge object: {"id": n, "cmd": "...", "args": {...}}
// as JSON text. Every message that names its call gets an answer, so the
// page's promise always settles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/command_table.h"

namespace bridge {

struct Call {
  double id = 0;
  std::string cmd;
  Json args = Json::object();
};

// A message that cannot be run. With an id the page is answered with `text`
// as the failure; without one nobody can be answered and the shell logs it.
struct BadCall {
  std::optional<double> id;
  std::string text;
};

inline constexpr const char* kNotJsonText = "invalid call: the message is not valid JSON";
inline constexpr const char* kNoCommandText = "invalid call: the command name must be a string";
inline constexpr const char* kNoIdText = "invalid call: the message names no call id";

std::variant<Call, BadCall> parse_call(std::string_view text);

}  // namespace bridge
