// The helper's command words: the first argument names the one command a run
// carries out. Other arguments are ignored.
#pragma once

#include <string_view>

namespace helper {

enum class Command {
  status,
  screenshot,
  system_audio,
  microphone,
  keychain_save,
  keychain_load,
  keychain_clear,
  keychain_other,  // reserved "keychain-" words: nothing done, success
  unknown,
};

// No word at all means "status".
Command parse_command(int argc, const char* const* argv);
Command command_for_word(std::string_view word);

}  // namespace helper
