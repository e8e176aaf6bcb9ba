/*
 * Translates between the speech service's wire format and the program's own types. An address
 * becomes a WsUrl, a grant token and language become the opening configuration, and each reply
 * becomes either a SpeechError or SpeechTokens. The tokens then go to a TranscriptAssembler, the
 * one part that keeps state between calls: it holds the final text of the current utterance until
 * an end marker or flush() closes it.
 */
#include "core/speech_protocol.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace audio_service {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  // Without this, blank text would pass npos to substr as its start, which throws.
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

WsUrl parse_ws_url(std::string_view url) {
  WsUrl out;
  std::string_view rest;
  if (url.substr(0, 6) == "wss://") {
    out.secure = true;
    rest = url.substr(6);
  } else if (url.substr(0, 5) == "ws://") {
    rest = url.substr(5);
  } else {
    throw std::invalid_argument("The speech service address must start with ws:// or wss://.");
  }
  // With no slash or question mark, npos makes all of rest the authority. Cutting first also keeps
  // an '@' in the path or query from being taken for credentials.
  auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // For "host?x=1" there is no path, so the target becomes "/?x=1".
  if (!out.target.empty() && out.target[0] == '?') out.target = "/" + out.target;
  if (authority.find('@') != std::string_view::npos) {
    throw std::invalid_argument("The speech service address must not carry credentials.");
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    // An IPv6 literal: "[::1]" or "[::1]:8080".
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      throw std::invalid_argument("The speech service address has no valid host and port.");
    // The brackets are dropped here and put back by authority(), which knows an IPv6 literal by
    // its colon.
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw std::invalid_argument("The speech service address has no valid host and port.");
      port = after.substr(1);
      if (port.empty()) throw std::invalid_argument("The speech service address has no valid host and port.");
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    out.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
    if (port.empty()) throw std::invalid_argument("The speech service address has no valid host and port.");
  } else {
    out.host = std::string(authority);
  }
  out.port = port.empty() ? (out.secure ? "443" : "80") : std::string(port);
  // Rejects "[]" and ":80", whose host is empty, and a port such as "80a".
  if (out.host.empty() || out.port.empty() ||
      !std::all_of(out.port.begin(), out.port.end(), [](unsigned char c) { return std::isdigit(c); })) {
    throw std::invalid_argument("The speech service address has no valid host and port.");
  }
  return out;
}

std::string WsUrl::authority() const { return (ipv6_literal() ? "[" + host + "]" : host) + ":" + port; }

bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

std::string base_language(std::string_view language) {
  std::string code = lower(trim(language));
  // " EN-us " becomes "en". Without a separator npos keeps the whole code, and "-US" leaves
  // nothing, so it falls back to "en".
  code = code.substr(0, code.find_first_of("-_"));
  return code.empty() ? "en" : code;
}

std::string speech_config_json(std::string_view api_key, std::string_view language) {
  nlohmann::ordered_json config;
  config["api_key"] = std::string(api_key);
  config["model"] = "stt-rt-v5";
  // Format, rate and channel count must agree with the samples produced through core/pcm.h; a
  // change to sample_rate there needs the same change here.
  config["audio_format"] = "pcm_s16le";
  config["sample_rate"] = 16000;
  config["num_channels"] = 1;
  config["enable_endpoint_detection"] = true;
  config["max_endpoint_delay_ms"] = 500;
  config["endpoint_latency_adjustment_level"] = 3;
  config["endpoint_sensitivity"] = 0.4;
  // Trimmed and lower-cased first, so " Auto " also turns the hint off. An empty language still
  // gets the strict hint "en".
  if (lower(trim(language)) != "auto") {
    config["language_hints"] = nlohmann::json::array({base_language(language)});
    config["language_hints_strict"] = true;
  }
  return config.dump();
}

SpeechResponse parse_speech_response(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object, so it
  // ends in the same invalid_argument as an array or a number.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) throw std::invalid_argument("The speech service sent a message that is not a JSON object.");
  if (json.contains("error_code") || json.contains("error_message") || json.contains("error_type")) {
    SpeechError error;
    // value() with a null default covers a missing key and a wrong type alike: the field keeps its
    // default instead of throwing.
    if (json.value("error_code", nlohmann::json()).is_number_integer()) error.code = json["error_code"].get<int>();
    if (json.value("error_message", nlohmann::json()).is_string())
      error.message = json["error_message"].get<std::string>();
    if (error.message.empty() && json.value("error_type", nlohmann::json()).is_string()) {
      error.message = json["error_type"].get<std::string>();
    }
    return error;
  }
  SpeechTokens out;
  if (json.contains("tokens") && json["tokens"].is_array()) {
    for (const auto& t : json["tokens"]) {
      if (!t.is_object() || !t.value("text", nlohmann::json()).is_string()) continue;
      SpeechToken token;
      token.text = t["text"].get<std::string>();
      const auto is_final = t.value("is_final", nlohmann::json(false));
      // Anything but a boolean true counts as partial, so the text is shown but not added to the
      // stored utterance.
      token.is_final = is_final.is_boolean() && is_final.get<bool>();
      if (t.value("language", nlohmann::json()).is_string()) token.language = t["language"].get<std::string>();
      if (t.value("start_ms", nlohmann::json()).is_number()) token.start_ms = t["start_ms"].get<double>();
      if (t.value("end_ms", nlohmann::json()).is_number()) token.end_ms = t["end_ms"].get<double>();
      out.tokens.push_back(std::move(token));
    }
  }
  const auto finished = json.value("finished", nlohmann::json(false));
  out.finished = finished.is_boolean() && finished.get<bool>();
  return out;
}

std::string describe_speech_error(const SpeechError& error) {
  std::string text = "Soniox error";
  if (error.code != 0) text.append(" ").append(std::to_string(error.code));
  if (!error.message.empty()) text.append(": ").append(error.message);
  return text;
}

// Partial text lives only for one call because the service repeats it, while final text
// accumulates in final_text_. Final "Hel" and partial "lo" show "Hello" as not final; if the next
// response brings final "lo" and "<end>", flush() returns "Hello" as final and endpoint is set.
TranscriptAssembler::Result TranscriptAssembler::push(const std::vector<SpeechToken>& tokens) {
  Result result;
  std::string partial;
  std::optional<double> partial_start_ms;
  bool changed = false;
  for (const auto& token : tokens) {
    if (token.is_final && (token.text == "<end>" || token.text == "<fin>")) {
      if (auto final = flush()) result.updates.push_back(std::move(*final));
      result.endpoint = true;
      // Tokens before the marker are settled by the flush, so they must not produce another update
      // below; only tokens after it belong to the next utterance.
      partial.clear();
      partial_start_ms.reset();
      changed = false;
      continue;
    }
    if (token.is_final) {
      if (!final_start_ms_) final_start_ms_ = token.start_ms;
      final_text_ += token.text;
      if (!token.language.empty()) language_ = token.language;
    } else {
      if (!partial_start_ms) partial_start_ms = token.start_ms;
      partial += token.text;
      if (language_.empty() && !token.language.empty()) language_ = token.language;
    }
    changed = true;
  }
  if (changed) {
    std::string shown = trim(final_text_ + partial);
    // The start time follows the first text shown: the partial's own while the final text is still
    // blank.
    const auto start_ms = trim(final_text_).empty() ? partial_start_ms : final_start_ms_;
    if (!shown.empty()) result.updates.push_back({shown, false, language_, start_ms});
  }
  return result;
}

// Partial text is not included, since push() does not store it. The members are copied before
// clear() wipes them, and a blank utterance returns nothing, so a marker alone sets endpoint
// without an update.
std::optional<TranscriptUpdate> TranscriptAssembler::flush() {
  std::string text = trim(final_text_);
  std::string language = language_;
  const auto start_ms = final_start_ms_;
  clear();
  if (text.empty()) return std::nullopt;
  return TranscriptUpdate{text, true, language, start_ms};
}

void TranscriptAssembler::clear() {
  final_text_.clear();
  language_.clear();
  final_start_ms_.reset();
}

}  // namespace audio_service
