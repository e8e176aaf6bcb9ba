/*
 * Converts between the UI's JSON messages and typed values, keeping no state. parse_ui_action
 * checks one incoming message and returns the matching action, reading optional fields through the
 * three helpers; bad input surfaces as std::invalid_argument with a text that names the problem.
 * grant_from then turns a set_token action into the Grant that GrantHolder keeps, and the
 * functions in namespace out build the messages that go back.
 */
#include "core/ui_protocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/speech_protocol.h"

namespace audio_service {
namespace {

using nlohmann::json;

// A missing key and an explicit null both give nullopt, while a wrong type throws. The contains()
// test has to come first, because operator[] on a const json must not be given an absent key. The
// two helpers below follow the same pattern.
std::optional<std::string> optional_string(const json& message, const char* key) {
  if (!message.contains(key) || message[key].is_null()) return std::nullopt;
  if (!message[key].is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a string.");
  return message[key].get<std::string>();
}

std::optional<bool> optional_bool(const json& message, const char* key) {
  if (!message.contains(key) || message[key].is_null()) return std::nullopt;
  if (!message[key].is_boolean()) throw std::invalid_argument(std::string("\"") + key + "\" must be true or false.");
  return message[key].get<bool>();
}

std::optional<double> optional_number(const json& message, const char* key) {
  if (!message.contains(key) || message[key].is_null()) return std::nullopt;
  if (!message[key].is_number()) throw std::invalid_argument(std::string("\"") + key + "\" must be a number.");
  return message[key].get<double>();
}

}  // namespace

std::string normalize_language(std::string_view language) {
  std::string code(language);
  // For blank text npos erases everything; the next line then computes npos + 1, which wraps to 0
  // and is valid on an empty string. Unlike base_language this keeps the region: " EN-US " becomes
  // "en-us".
  code.erase(0, code.find_first_not_of(" \t\r\n"));
  code.erase(code.find_last_not_of(" \t\r\n") + 1);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return code.empty() ? "en" : code;
}

ui::Action parse_ui_action(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) throw std::invalid_argument("Invalid JSON message.");
  if (!message.is_object()) throw std::invalid_argument("A message must be a JSON object.");
  if (!message.contains("action") || !message["action"].is_string()) {
    throw std::invalid_argument("A message needs an \"action\".");
  }
  const std::string action = message["action"].get<std::string>();
  if (action == "start") return ui::Start{};
  if (action == "ping") return ui::Ping{};
  if (action == "clear") return ui::Clear{};
  if (action == "flush") return ui::Flush{};
  if (action == "set_keys") {
    // Both fields stay optional, so the receiver can tell a setting that was left out from one
    // that was sent.
    ui::SetKeys keys;
    keys.language = optional_string(message, "language");
    keys.mic_transcription = optional_bool(message, "mic_transcription");
    return keys;
  }
  if (action == "mic_transcription") {
    auto enabled = optional_bool(message, "enabled");
    // Here the value is required, so a missing or null field, which the helper lets through, is
    // refused as well.
    if (!enabled) throw std::invalid_argument("\"enabled\" must be true or false.");
    return ui::MicTranscription{*enabled};
  }
  if (action == "set_language") {
    auto language = optional_string(message, "language");
    if (!language) throw std::invalid_argument("\"language\" must be a string.");
    return ui::SetLanguage{*language};
  }
  if (action == "set_token") {
    ui::SetToken token;
    // Absent text fields become empty instead of failing, so a bare set_token parses to an empty
    // token, which GrantHolder::usable does not accept.
    token.token = optional_string(message, "token").value_or("");
    token.region = optional_string(message, "region").value_or("");
    token.ws_url = optional_string(message, "ws_url").value_or("");
    token.expires_in_ms = optional_number(message, "expires_in_ms");
    token.max_session_ms = optional_number(message, "max_session_ms");
    return token;
  }
  throw std::invalid_argument("Unknown action: " + action);
}

// Turns the message's relative times into what SpeechLink works with. With now at 1000 ms, an
// expires_in_ms of 5000 gives expires_at 6000. Throws std::invalid_argument when the address is
// malformed or not allowed.
Grant grant_from(const ui::SetToken& message, Ms now) {
  Grant grant;
  grant.token = message.token;
  grant.region = message.region;
  if (!message.ws_url.empty()) {
    WsUrl url = parse_ws_url(message.ws_url);
    // The key and the audio travel in the clear over ws://; only this machine may see them.
    if (!url.secure && !is_loopback_host(url.host)) {
      throw std::invalid_argument("The speech service address must use wss:// unless it is on this machine.");
    }
    grant.ws_url = message.ws_url;
  }
  if (message.expires_in_ms && std::isfinite(*message.expires_in_ms)) {
    // Limited to one hour, and clamped before the cast so the double fits the integer. A negative
    // value becomes 0, so the grant expires at now and usable() already refuses it.
    const double left = std::clamp(*message.expires_in_ms, 0.0, 3600000.0);
    grant.expires_at = now + Ms(static_cast<long long>(left));
  }
  // Zero, negative or absent leaves max_session unset, and SpeechLink then does not rotate by
  // time. Larger values are capped at five hours.
  if (message.max_session_ms && std::isfinite(*message.max_session_ms) && *message.max_session_ms > 0) {
    grant.max_session = Ms(static_cast<long long>(std::min(*message.max_session_ms, 18000000.0)));
  }
  return grant;
}

namespace out {

std::string transcript(std::string_view speaker, std::string_view text, bool is_final, std::string_view language,
                       double timestamp) {
  nlohmann::ordered_json m;
  m["type"] = "transcript";
  m["speaker"] = std::string(speaker);
  m["text"] = std::string(text);
  m["is_final"] = is_final;
  m["language"] = std::string(language);
  m["timestamp"] = timestamp;
  // Plain dump() throws on invalid UTF-8. The replace handler puts U+FFFD in its place, so a
  // damaged byte in the text costs one character and not the whole message. The functions below
  // that carry free text do the same.
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string endpoint(std::string_view speaker, double timestamp, double t_speech_end) {
  nlohmann::ordered_json m;
  m["type"] = "endpoint";
  m["speaker"] = std::string(speaker);
  m["timestamp"] = timestamp;
  m["t_speech_end"] = t_speech_end;
  // Uses plain dump(), so speaker must be valid UTF-8; speech_start has the same precondition.
  return m.dump();
}

std::string speech_start(std::string_view speaker, double timestamp) {
  nlohmann::ordered_json m;
  m["type"] = "speech_start";
  m["speaker"] = std::string(speaker);
  m["timestamp"] = timestamp;
  return m.dump();
}

std::string levels(bool interviewer_speaking, bool candidate_speaking) {
  nlohmann::ordered_json m;
  m["type"] = "levels";
  m["interviewer_speaking"] = interviewer_speaking;
  m["candidate_speaking"] = candidate_speaking;
  return m.dump();
}

// The fields are copied as stream_status in core/speech_link.cpp computed them; nothing is derived
// here.
std::string stream_status(const StreamStatus& status) {
  nlohmann::ordered_json m;
  m["type"] = "stream_status";
  m["interviewer"] = status.interviewer;
  m["candidate"] = status.candidate;
  m["ready"] = status.ready;
  m["revoked"] = status.revoked;
  m["need_token"] = status.need_token;
  return m.dump();
}

std::string stt_error(std::string_view error) {
  nlohmann::ordered_json m;
  m["type"] = "stt_error";
  m["error"] = std::string(error);
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string stt_log(std::string_view level, std::string_view message) {
  nlohmann::ordered_json m;
  m["type"] = "stt_log";
  m["level"] = std::string(level);
  m["message"] = std::string(message);
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string clear() { return R"({"type":"clear"})"; }
std::string pong() { return R"({"type":"pong"})"; }

std::string error(std::string_view message) {
  nlohmann::ordered_json m;
  m["type"] = "error";
  m["error"] = std::string(message);
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace out
}  // namespace audio_service
