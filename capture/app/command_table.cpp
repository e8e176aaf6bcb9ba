/*
 * Maps the helper's first argument to a Command by exact, case-sensitive comparison;
 * parse_command() picks the word and command_for_word() looks it up.
 */
#include "app/command_table.h"

namespace helper {

Command command_for_word(std::string_view word) {
  if (word == "status") return Command::status;
  if (word == "screenshot") return Command::screenshot;
  if (word == "system") return Command::system_audio;
  if (word == "mic") return Command::microphone;
  if (word == "keychain-save") return Command::keychain_save;
  if (word == "keychain-load") return Command::keychain_load;
  if (word == "keychain-clear") return Command::keychain_clear;
  // Must stay below the three exact keychain words, which it would otherwise swallow.
  if (word.starts_with("keychain-")) return Command::keychain_other;
  return Command::unknown;
}

Command parse_command(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return Command::status;
  return command_for_word(argv[1]);
}

}  // namespace helper
