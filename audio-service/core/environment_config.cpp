/*
 * Turns the process environment into the service's Config. environment_from() copies the raw
 * entries into a map, and parse_config() reads the known names from it, keeps the defaults of
 * optional settings that are unset or empty, and throws on the first one it refuses. Nothing here
 * reads the environment by itself, so a hand-made map works as well.
 */
#include "core/environment_config.h"

#include <charconv>
#include <stdexcept>

namespace audio_service {
namespace {

std::string get(const Environment& env, const std::string& key) {
  auto it = env.find(key);
  return it == env.end() ? std::string() : it->second;
}

// The whole text must be the number: "80x" stops before the end and is refused, as is 70000. Zero
// is accepted, and empty text gives the fallback.
std::uint16_t parse_port(const std::string& name, const std::string& text, std::uint16_t fallback) {
  if (text.empty()) return fallback;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    throw std::invalid_argument(name + " must be a port number from 0 to 65535.");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Config parse_config(const Environment& env) {
  Config config;
  config.http_port = parse_port("HALCYRA_HTTP_PORT", get(env, "HALCYRA_HTTP_PORT"), config.http_port);
  config.ws_port = parse_port("HALCYRA_WS_PORT", get(env, "HALCYRA_WS_PORT"), config.ws_port);

  // Without a token anyone on this machine could read the microphone through us.
  config.token = get(env, "HALCYRA_SERVICE_TOKEN");
  // A missing token reads as an empty string, so this one check covers both absent and short
  // tokens.
  if (config.token.size() < 16) {
    throw std::invalid_argument("HALCYRA_SERVICE_TOKEN must be set to the access token (at least 16 characters).");
  }

  const std::string pid = get(env, "HALCYRA_PARENT_PID");
  // Unset leaves parent_pid without a value, which keeps "no parent given" apart from any real id.
  if (!pid.empty()) {
    long value = 0;
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
    if (ec != std::errc() || end != pid.data() + pid.size() || value <= 0) {
      throw std::invalid_argument("HALCYRA_PARENT_PID must be a process id in decimal.");
    }
    config.parent_pid = value;
  }

  config.ready_file = get(env, "HALCYRA_READY_FILE");
  config.capture_helper = get(env, "HALCYRA_MAC_CAPTURE_HELPER");
  const std::string speech = get(env, "HALCYRA_SPEECH_WS_URL");
  if (!speech.empty()) config.speech_ws_url = speech;
  // Only the exact text "1" turns this on; "true" or "yes" leave it off.
  config.managed = get(env, "HALCYRA_MANAGED") == "1";
  const std::string threshold = get(env, "HALCYRA_VOICE_THRESHOLD_DB");
  if (!threshold.empty()) {
    double value = 0;
    auto [end, ec] = std::from_chars(threshold.data(), threshold.data() + threshold.size(), value);
    if (ec != std::errc() || end != threshold.data() + threshold.size() || value < min_voice_threshold_db ||
        value > max_voice_threshold_db) {
      throw std::invalid_argument("HALCYRA_VOICE_THRESHOLD_DB must be a number of decibels from 3 to 40.");
    }
    config.voice_threshold_db = value;
  }
  return config;
}

Environment environment_from(char** envp) {
  Environment env;
  for (char** entry = envp; entry && *entry; ++entry) {
    std::string text(*entry);
    // Splits at the first "=", so "A=b=c" gives the value "b=c". emplace() keeps the first entry
    // when a name occurs twice.
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return env;
}

}  // namespace audio_service
