// The service is configured only through its environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace audio_service {

using Environment = std::map<std::string, std::string>;

inline constexpr const char* default_speech_ws_url = "ws://127.0.0.1:54322/transcribe-websocket";

struct Config {
  std::uint16_t http_port = 49211;  // the UI's default endpoint when nobody manages us
  std::uint16_t ws_port = 49212;
  std::string token;
  std::optional<long> parent_pid;
  std::filesystem::path ready_file;  // empty: print the ready line only
  std::filesystem::path capture_helper;
  std::string speech_ws_url = default_speech_ws_url;
  bool managed = false;
  // How far above the room's noise floor (dB) a sound must rise to be streamed as voice.
  double voice_threshold_db = 12;
};

inline constexpr double min_voice_threshold_db = 3;
inline constexpr double max_voice_threshold_db = 40;

// Throws std::invalid_argument with a message naming the bad variable.
Config parse_config(const Environment& env);

Environment environment_from(char** envp);

}  // namespace audio_service
