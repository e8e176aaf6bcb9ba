/*
 * Pins the JSON exchanged with the UI in both directions. Incoming text goes through
 * parse_ui_action(), which gives one of the ui:: types or throws std::invalid_argument;
 * grant_from() then turns a token message into a Grant with an absolute expiry. Outgoing messages
 * from the out:: builders are parsed back before they are compared, so key order and spacing do
 * not matter.
 */
#include "core/ui_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace audio_service {
namespace {

// For actions without data it is enough to check the chosen type. Elsewhere std::get also hands
// over the fields, and it throws, failing the test, when the parser chose another type.
TEST(UiAction, ParsesEveryAction) {
  EXPECT_TRUE(std::holds_alternative<ui::Start>(parse_ui_action(R"({"action":"start"})")));
  EXPECT_TRUE(std::holds_alternative<ui::Ping>(parse_ui_action(R"({"action":"ping"})")));
  EXPECT_TRUE(std::holds_alternative<ui::Clear>(parse_ui_action(R"({"action":"clear"})")));
  EXPECT_TRUE(std::holds_alternative<ui::Flush>(parse_ui_action(R"({"action":"flush"})")));

  auto keys = std::get<ui::SetKeys>(
      parse_ui_action(R"({"action":"set_keys","provider":"soniox","auth_mode":"token","api_url":"","anon_key":"",)"
                      R"("auth_token":"user-jwt","language":"fr","mic_transcription":true})"));
  EXPECT_EQ(keys.language, "fr");
  EXPECT_EQ(keys.mic_transcription, true);
  // Fields left out must come back as empty optionals, not as defaults. EXPECT_FALSE tests whether
  // a value is present, so an optional holding false would fail here.
  auto only_token = std::get<ui::SetKeys>(parse_ui_action(R"({"action":"set_keys","auth_token":"x"})"));
  EXPECT_FALSE(only_token.language);
  EXPECT_FALSE(only_token.mic_transcription);

  EXPECT_FALSE(
      std::get<ui::MicTranscription>(parse_ui_action(R"({"action":"mic_transcription","enabled":false})")).enabled);
  EXPECT_EQ(std::get<ui::SetLanguage>(parse_ui_action(R"({"action":"set_language","language":"de"})")).language, "de");

  auto token = std::get<ui::SetToken>(parse_ui_action(
      R"({"action":"set_token","token":"t","region":"eu","ws_url":"wss://stt-rt.soniox.com/transcribe-websocket",)"
      R"("expires_in_ms":60000,"max_session_ms":300000})"));
  EXPECT_EQ(token.token, "t");
  EXPECT_EQ(token.expires_in_ms, 60000);
  EXPECT_EQ(token.max_session_ms, 300000);
  EXPECT_TRUE(std::get<ui::SetToken>(parse_ui_action(R"({"action":"set_token","token":""})")).token.empty());
}

// The texts are compared whole, so one changed word or quote fails. A missing action and one that
// is not a string share a message, while an unknown word is repeated in its own.
TEST(UiAction, RejectsBadMessagesWithAClearText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{not json", "Invalid JSON message."},
      {"[1,2]", "A message must be a JSON object."},
      {R"({"type":"start"})", "A message needs an \"action\"."},
      {R"({"action":7})", "A message needs an \"action\"."},
      {R"({"action":"dance"})", "Unknown action: dance"},
      {R"({"action":"mic_transcription"})", "\"enabled\" must be true or false."},
      {R"({"action":"mic_transcription","enabled":"yes"})", "\"enabled\" must be true or false."},
      {R"({"action":"set_language","language":5})", "\"language\" must be a string."},
      {R"({"action":"set_token","token":"t","expires_in_ms":"soon"})", "\"expires_in_ms\" must be a number."},
  };
  for (const auto& c : cases) {
    try {
      parse_ui_action(c.text);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // ends the test, leaving the later rows unchecked.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
}

// The second argument is the current time: 5000 ms plus 60000 ms left gives an expiry at 65000.
// The session limit stays a length of time and is not shifted.
TEST(Grant, TimesBecomeAbsoluteAndAddressesAreChecked) {
  ui::SetToken message{"t", "eu", "", 60000.0, 120000.0};
  Grant grant = grant_from(message, Ms(5000));
  EXPECT_EQ(grant.expires_at, Ms(65000));
  EXPECT_EQ(grant.max_session, Ms(120000));

  // A token already past its time counts as having 0 ms left, so it expires at 5000 and not at
  // 4995.
  message.expires_in_ms = -5;
  EXPECT_EQ(grant_from(message, Ms(5000)).expires_at, Ms(5000)) << "time left never negative";
  message.expires_in_ms = std::nullopt;
  EXPECT_FALSE(grant_from(message, Ms(0)).expires_at);

  struct Case {
    const char* ws_url;
    bool accepted;
  } cases[] = {
      {"wss://stt-rt.soniox.com/transcribe-websocket", true},
      {"ws://127.0.0.1:54322/transcribe-websocket", true},
      {"ws://localhost:1234/x", true},
      {"ws://stt-rt.soniox.com/transcribe-websocket", false},  // the key would cross the network in the clear
      {"https://stt-rt.soniox.com/", false},
  };
  for (const auto& c : cases) {
    message.ws_url = c.ws_url;
    if (c.accepted) {
      EXPECT_EQ(grant_from(message, Ms(0)).ws_url, c.ws_url);
    } else {
      EXPECT_THROW(grant_from(message, Ms(0)), std::invalid_argument) << c.ws_url;
    }
  }
}

TEST(UiMessages, CarryTheFieldsTheUiReads) {
  auto transcript = nlohmann::json::parse(out::transcript("interviewer", "Hello there", true, "en", 1700000000.5));
  EXPECT_EQ(transcript["type"], "transcript");
  EXPECT_EQ(transcript["speaker"], "interviewer");
  EXPECT_EQ(transcript["text"], "Hello there");
  EXPECT_EQ(transcript["is_final"], true);
  EXPECT_EQ(transcript["language"], "en");
  EXPECT_DOUBLE_EQ(transcript["timestamp"].get<double>(), 1700000000.5);

  // The two times differ, so putting the first one into t_speech_end would fail.
  auto endpoint = nlohmann::json::parse(out::endpoint("interviewer", 10.0, 9.5));
  EXPECT_EQ(endpoint["type"], "endpoint");
  EXPECT_DOUBLE_EQ(endpoint["t_speech_end"].get<double>(), 9.5);

  auto status = nlohmann::json::parse(out::stream_status({true, false, false, false, true}));
  // Comparing the whole object also catches a missing or extra key. The first flag lands in
  // interviewer and the last in need_token.
  EXPECT_EQ(
      status,
      nlohmann::json::parse(
          R"({"type":"stream_status","interviewer":true,"candidate":false,"ready":false,"revoked":false,"need_token":true})"));
  EXPECT_EQ(nlohmann::json::parse(out::levels(true, false))["interviewer_speaking"], true);
  EXPECT_EQ(nlohmann::json::parse(out::stt_error("boom"))["error"], "boom");
  auto log = nlohmann::json::parse(out::stt_log("warn", "careful"));
  EXPECT_EQ(log["level"], "warn");
  EXPECT_EQ(log["message"], "careful");
  // Text that is not valid UTF-8 must not break the message.
  EXPECT_NO_THROW(nlohmann::json::parse(out::transcript("candidate", "bad \xff byte", false, "en", 0)));
}

// Spaces go from both ends and the region part stays: " EN-us " becomes "en-us", not "en".
TEST(Language, IsTrimmedAndLowerCased) {
  EXPECT_EQ(normalize_language(" EN-us "), "en-us");
  EXPECT_EQ(normalize_language(""), "en");
}

}  // namespace
}  // namespace audio_service
