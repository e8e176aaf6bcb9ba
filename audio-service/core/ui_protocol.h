// Messages on the UI's WebSocket: the actions it sends, the records we send.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/speech_link.h"

namespace audio_service {

namespace ui {

struct Start {};
struct Ping {};
struct Clear {};
struct Flush {};
struct SetKeys {
  std::optional<std::string> language;
  std::optional<bool> mic_transcription;
  // auth_token, provider and the rest are not needed here and not kept.
};
struct MicTranscription {
  bool enabled = false;
};
struct SetLanguage {
  std::string language;
};
struct SetToken {
  std::string token;  // empty: withdraw the grant
  std::string region;
  std::string ws_url;
  std::optional<double> expires_in_ms;
  std::optional<double> max_session_ms;
};

using Action = std::variant<Start, Ping, Clear, Flush, SetKeys, MicTranscription, SetLanguage, SetToken>;

}  // namespace ui

// Throws std::invalid_argument with the text to send back for bad JSON,
// a missing or unknown action and fields of the wrong type.
ui::Action parse_ui_action(std::string_view text);

// A grant from a "set_token" (non-empty token), with times made absolute.
// Throws std::invalid_argument for an address we will not send a key to.
Grant grant_from(const ui::SetToken& message, Ms now);

// Trimmed and lower-cased; "en" when empty.
std::string normalize_language(std::string_view language);

namespace out {
std::string transcript(std::string_view speaker, std::string_view text, bool is_final, std::string_view language,
                       double timestamp);
std::string endpoint(std::string_view speaker, double timestamp, double t_speech_end);
std::string speech_start(std::string_view speaker, double timestamp);
std::string levels(bool interviewer_speaking, bool candidate_speaking);
std::string stream_status(const StreamStatus& status);
std::string stt_error(std::string_view error);
std::string stt_log(std::string_view level, std::string_view message);
std::string clear();
std::string pong();
std::string error(std::string_view message);
}  // namespace out

}  // namespace audio_service
