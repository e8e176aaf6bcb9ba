// The speech service's real-time WebSocket protocol: the configuration we
// send first, the responses it streams back, and turning tokens into text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace audio_service {

struct WsUrl {
  bool secure = false;
  std::string host;  // an IPv6 literal without its brackets
  std::string port;
  std::string target;  // path and query, at least "/"

  bool ipv6_literal() const { return host.find(':') != std::string::npos; }
  // "host:port" as the Host header wants it, brackets around an IPv6 literal.
  std::string authority() const;
};

// Throws std::invalid_argument for anything but ws:// or wss:// with a host.
WsUrl parse_ws_url(std::string_view url);

// True for hosts that never leave this machine.
bool is_loopback_host(std::string_view host);

// The configuration message: the grant token as api_key, model, PCM format,
// endpoint detection and, unless `language` is "auto", a strict language hint.
std::string speech_config_json(std::string_view api_key, std::string_view language);

// The part of a language code before "-" or "_", lower-cased; "en" when empty.
std::string base_language(std::string_view language);

inline constexpr std::string_view keepalive_json = R"({"type":"keepalive"})";
inline constexpr std::string_view finalize_json = R"({"type":"finalize"})";

struct SpeechToken {
  std::string text;
  bool is_final = false;
  std::string language;
  // Where in the audio sent so far the token was heard, when the service says.
  std::optional<double> start_ms;
  std::optional<double> end_ms;
};

struct SpeechError {
  int code = 0;
  std::string message;
};

struct SpeechTokens {
  std::vector<SpeechToken> tokens;
  bool finished = false;
};

using SpeechResponse = std::variant<SpeechTokens, SpeechError>;

// Throws std::invalid_argument when the text is not a JSON object.
SpeechResponse parse_speech_response(std::string_view text);

// The text to show the user for an error the speech service sent.
std::string describe_speech_error(const SpeechError& error);

struct TranscriptUpdate {
  std::string text;
  bool is_final = false;
  std::string language;
  std::optional<double> start_ms;  // stream time of the first word shown, when known
};

// Final tokens arrive once, partial tokens are repeated until they become
// final, and "<end>" (endpoint) or "<fin>" (after a finalize request) close
// an utterance. This keeps one utterance's text and says what to show.
class TranscriptAssembler {
 public:
  struct Result {
    std::vector<TranscriptUpdate> updates;  // in order
    bool endpoint = false;                  // an utterance ended in this response
  };

  Result push(const std::vector<SpeechToken>& tokens);
  // The utterance so far as final text, for when the stream ends early.
  std::optional<TranscriptUpdate> flush();
  // Forgets the utterance in progress (the user cleared the live text).
  void clear();

 private:
  std::string final_text_;
  std::string language_;
  std::optional<double> final_start_ms_;
};

}  // namespace audio_service
