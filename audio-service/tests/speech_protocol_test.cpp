/*
 * Feeds fixed strings and tokens to the speech protocol code: splitting a WebSocket address,
 * building the configuration message, reading replies and joining tokens into utterances. The
 * first three are plain conversions, but TranscriptAssembler keeps state between push calls. Final
 * tokens add up there, non-final ones last until the next push, and a marker token completes the
 * utterance and empties the assembler.
 */
#include "core/speech_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace audio_service {
namespace {

// A missing port follows the scheme, 80 for ws and 443 for wss, and a missing path becomes a
// slash, even in front of a bare query: ?x=1 turns into /?x=1. IPv6 hosts are stored without their
// brackets.
TEST(WsUrl, ParsesPlainAndSecureAddresses) {
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    const char* port;
    const char* target;
  } cases[] = {
      {"ws://127.0.0.1:54322/transcribe-websocket", false, "127.0.0.1", "54322", "/transcribe-websocket"},
      {"wss://stt-rt.soniox.com/transcribe-websocket", true, "stt-rt.soniox.com", "443", "/transcribe-websocket"},
      {"ws://localhost", false, "localhost", "80", "/"},
      {"wss://example.com:8443?x=1", true, "example.com", "8443", "/?x=1"},
      {"ws://[::1]:54322/transcribe-websocket", false, "::1", "54322", "/transcribe-websocket"},
      {"wss://[2001:db8::7]/x", true, "2001:db8::7", "443", "/x"},
  };
  for (const auto& c : cases) {
    WsUrl url = parse_ws_url(c.url);
    EXPECT_EQ(url.secure, c.secure) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
  }
  EXPECT_EQ(parse_ws_url("ws://[::1]:54322/").authority(), "[::1]:54322") << "the Host header keeps the brackets";
  // The loopback check works on the stored host, so it has to recognise ::1 without brackets.
  EXPECT_TRUE(is_loopback_host(parse_ws_url("ws://[::1]:54322/").host));
  // Covers a wrong scheme, a missing host, a port that is not a number, user information, an
  // unclosed bracket, text after the bracket and a colon with no port behind it. All must throw
  // rather than fall back to a default.
  for (const char* bad : {"http://example.com/", "ws://", "wss://:443/x", "ws://host:abc/", "ws://user:pw@host/",
                          "ws://[::1/", "ws://[::1]x/", "ws://[::1]:/", "ws://host:/"}) {
    EXPECT_THROW(parse_ws_url(bad), std::invalid_argument) << bad;
  }
}

TEST(SpeechConfig, CarriesTheGrantFormatAndEndpointSettings) {
  // Parsing the message back makes the checks independent of key order and spacing.
  auto config = nlohmann::json::parse(speech_config_json("temp-key", "en-US"));
  EXPECT_EQ(config["api_key"], "temp-key");
  EXPECT_EQ(config["model"], "stt-rt-v5");
  // Raw PCM has no header, so the format, rate and channel count given here must match the audio
  // that is sent.
  EXPECT_EQ(config["audio_format"], "pcm_s16le");
  EXPECT_EQ(config["sample_rate"], 16000);
  EXPECT_EQ(config["num_channels"], 1);
  EXPECT_EQ(config["enable_endpoint_detection"], true);
  EXPECT_EQ(config["max_endpoint_delay_ms"], 500);
  EXPECT_EQ(config["endpoint_latency_adjustment_level"], 3);
  EXPECT_DOUBLE_EQ(config["endpoint_sensitivity"].get<double>(), 0.4);
  EXPECT_EQ(config["language_hints"], nlohmann::json::array({"en"}));
  EXPECT_EQ(config["language_hints_strict"], true);

  // With auto both hint fields are left out altogether, not sent as an empty list or false.
  auto automatic = nlohmann::json::parse(speech_config_json("k", "auto"));
  EXPECT_FALSE(automatic.contains("language_hints"));
  EXPECT_FALSE(automatic.contains("language_hints_strict"));
}

// Cuts the tag at a hyphen or an underscore, trims spaces and lowers the case: pt_BR gives pt, and
// HI with spaces around it gives hi.
TEST(SpeechConfig, BaseLanguage) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"en-US", "en"}, {"pt_BR", "pt"}, {" HI ", "hi"}, {"", "en"}, {"zh", "zh"}};
  for (const auto& c : cases) EXPECT_EQ(base_language(c.in), c.out) << c.in;
}

TEST(SpeechResponse, TellsErrorsFromTokens) {
  auto error = parse_speech_response(R"({"error_code":401,"error_message":"Invalid API key."})");
  ASSERT_TRUE(std::holds_alternative<SpeechError>(error));
  EXPECT_EQ(std::get<SpeechError>(error).code, 401);
  EXPECT_EQ(describe_speech_error(std::get<SpeechError>(error)), "Soniox error 401: Invalid API key.");

  auto tokens = parse_speech_response(
      R"({"tokens":[{"text":"Hel","is_final":true,"language":"en"},{"text":"lo","is_final":false},{"bad":1}],)"
      R"("final_audio_proc_ms":100,"total_audio_proc_ms":200})");
  ASSERT_TRUE(std::holds_alternative<SpeechTokens>(tokens));
  const auto& list = std::get<SpeechTokens>(tokens).tokens;
  // The third entry has no text and is skipped, without costing the two good tokens of the same
  // reply.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].is_final);
  EXPECT_EQ(list[0].language, "en");
  EXPECT_FALSE(list[1].is_final);

  auto finished = parse_speech_response(R"({"tokens":[],"finished":true})");
  EXPECT_TRUE(std::get<SpeechTokens>(finished).finished);

  EXPECT_THROW(parse_speech_response("not json"), std::invalid_argument);
  // Valid JSON that is not an object is rejected with the same exception type as broken JSON, so a
  // caller needs one handler.
  EXPECT_THROW(parse_speech_response("[1]"), std::invalid_argument);
}

// A final token, which the assembler keeps until the utterance ends. Markers such as <end> are
// built with it too, and have no start time.
SpeechToken fin(const char* text, std::optional<double> start_ms = std::nullopt) {
  return {text, true, "en", start_ms, std::nullopt};
}
// A provisional token, which the next push discards whether or not it brings a replacement.
SpeechToken part(const char* text, std::optional<double> start_ms = std::nullopt) {
  return {text, false, "en", start_ms, std::nullopt};
}

TEST(TranscriptAssembler, AnUpdateCarriesTheStreamTimeOfItsFirstWord) {
  TranscriptAssembler assembler;
  auto partial = assembler.push({part("Tell", 1200), part(" me", 1400)});
  ASSERT_EQ(partial.updates.size(), 1u);
  EXPECT_EQ(partial.updates[0].start_ms, 1200);
  // The provisional words timed from 1200 are gone, so the time is taken from the final Tell at
  // 1210.
  auto grown = assembler.push({fin("Tell", 1210), fin(" me", 1400), part(" about", 1600)});
  EXPECT_EQ(grown.updates.back().start_ms, 1210) << "the final words now lead";
  auto ended = assembler.push({fin(" about", 1600), fin("<end>")});
  ASSERT_EQ(ended.updates.size(), 1u);
  EXPECT_EQ(ended.updates[0].text, "Tell me about");
  // This push begins at 1600, but the utterance keeps the time of its first final word from the
  // push before.
  EXPECT_EQ(ended.updates[0].start_ms, 1210);
  auto next = assembler.push({fin("Next", 5000), fin("<end>")});
  EXPECT_EQ(next.updates.back().start_ms, 5000) << "a new utterance starts its own time";
  auto untimed = assembler.push({part("No times")});
  // A missing time stays empty instead of becoming 0, which would be a real position in the
  // stream.
  EXPECT_FALSE(untimed.updates.back().start_ms);
}

TEST(SpeechResponse, ReadsTokenTimes) {
  auto response = parse_speech_response(
      R"({"tokens":[{"text":"Hi","is_final":true,"start_ms":120,"end_ms":300},{"text":" there","is_final":false}]})");
  const auto& tokens = std::get<SpeechTokens>(response).tokens;
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].start_ms, 120);
  EXPECT_EQ(tokens[0].end_ms, 300);
  EXPECT_FALSE(tokens[1].start_ms);
}

TEST(TranscriptAssembler, BuildsOneUtteranceFromPartialAndFinalTokens) {
  TranscriptAssembler assembler;
  auto r1 = assembler.push({part("Tell"), part(" me")});
  ASSERT_EQ(r1.updates.size(), 1u);
  EXPECT_EQ(r1.updates[0].text, "Tell me");
  EXPECT_FALSE(r1.updates[0].is_final);

  // Finals arrive once; pieces of one word join without a space.
  auto r2 = assembler.push({fin("Tell"), fin(" me"), part(" ab"), part("out")});
  ASSERT_EQ(r2.updates.size(), 1u);
  // The finals Tell and me are followed by the provisional pieces. Had the provisional words of
  // the first push been kept, Tell me would appear twice.
  EXPECT_EQ(r2.updates[0].text, "Tell me about");

  // The final about takes the place of the provisional ab and out. The marker sets endpoint and is
  // itself left out of the text.
  auto r3 = assembler.push({fin(" about"), fin(" your"), fin("self."), fin("<end>")});
  ASSERT_EQ(r3.updates.size(), 1u);
  EXPECT_TRUE(r3.endpoint);
  EXPECT_TRUE(r3.updates[0].is_final);
  EXPECT_EQ(r3.updates[0].text, "Tell me about yourself.");
  EXPECT_EQ(r3.updates[0].language, "en");

  // The next utterance starts empty.
  auto r4 = assembler.push({part(" And")});
  ASSERT_EQ(r4.updates.size(), 1u);
  // The leading space of the first token is dropped at the start of an utterance.
  EXPECT_EQ(r4.updates[0].text, "And");
}

TEST(TranscriptAssembler, FinalizeMarkerAndEarlyEnd) {
  TranscriptAssembler assembler;
  auto r = assembler.push({fin("What is"), fin(" sharding?"), fin("<fin>")});
  ASSERT_EQ(r.updates.size(), 1u) << "only the final: the utterance is complete";
  EXPECT_TRUE(r.updates[0].is_final);
  EXPECT_EQ(r.updates[0].text, "What is sharding?");

  EXPECT_FALSE(assembler.push({fin("<end>")}).updates.size()) << "a marker alone says nothing";
  assembler.push({fin("half an")});
  // flush hands over final words that no marker has closed yet and empties the assembler, so a
  // second call finds nothing.
  auto flushed = assembler.flush();
  ASSERT_TRUE(flushed);
  EXPECT_EQ(flushed->text, "half an");
  EXPECT_FALSE(assembler.flush());

  assembler.push({fin("cleared words")});
  // Unlike flush, clear throws the collected words away without reporting them.
  assembler.clear();
  EXPECT_FALSE(assembler.flush());
}

}  // namespace
}  // namespace audio_service
