/*
 * Recognises the capture helper's ready line and words the way its process ended.
 */
#include "core/helper_output.h"

namespace audio_service {

std::optional<std::string> ready_device(std::string_view line) {
  constexpr std::string_view prefix = "HALCYRA_AUDIO_READY";
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = line.substr(prefix.size());
  // The prefix must end the line or be followed by a space, so a longer word that begins with it
  // is a notice. A bare prefix gives an empty name.
  if (!rest.empty() && rest.front() != ' ') return std::nullopt;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.remove_suffix(1);
  return std::string(rest);
}

std::string describe_exit(bool exited, int code, int signal) {
  return exited ? "exit status: " + std::to_string(code) : "signal: " + std::to_string(signal);
}

}  // namespace audio_service
