// The real service binary against the fake capture helper and a scripted
// speech peer: the UI's HTTP requests and WebSocket messages end to end.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "halcyra/common/ready_record.h"
#include "support/clients.h"
#include "support/service_process.h"
#include "support/speech_peer.h"

namespace audio_service::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the service as a child process and watches it from outside, through HTTP, UI sockets, the
// fake helper's log and a speech peer that records what it receives. ServiceTest::start picks the
// helper's behaviour through environment variables and returns once the service is ready;
// open_session then plays the UI's messages, ending with the grant that points the service at the
// peer. Audio goes from helper to service to peer, and transcripts come back to the UI client.
// Because this is asynchronous, tests wait on conditions with time limits, and use short fixed
// waits where something must not happen.
std::string with_token(const std::string& path) { return path + "?token=" + test_token; }

// A message without is_final does not match, whichever kind is asked for, because the default is
// the opposite of the wanted value. The arguments are captured by copy, so the predicate may
// outlive them.
std::function<bool(const json&)> transcript(const std::string& speaker, bool final) {
  return [speaker, final](const json& m) {
    return m.value("type", "") == "transcript" && m.value("speaker", "") == speaker &&
           m.value("is_final", !final) == final;
  };
}

// service_ is null until start runs, so a test calls start before open_session or any use of a
// port. As a fixture member it also outlives the peers and clients that a test body holds as
// locals.
class ServiceTest : public ::testing::Test {
 protected:
  void start(std::map<std::string, std::string> extra = {}, const std::string& log_file = "") {
    auto env = managed_env();
    log_ = std::filesystem::path(::testing::TempDir()) /
           ("capture-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    // Tests that call start once per case reuse the same log name, so the old log has to go or
    // helper_starts would count the previous round too.
    std::filesystem::remove(log_);
    env["FAKE_CAPTURE_LOG"] = log_.string();
    // Applied last, so a test's own value replaces a default of the same name.
    for (auto& [k, v] : extra) env[k] = v;
    service_ = std::make_unique<ServiceProcess>(env, log_file);
    service_->wait_ready();
  }

  // What a UI sends when a live session opens, with a grant for `peer`.
  std::unique_ptr<UiClient> open_session(const SpeechPeer& peer, bool mic) {
    auto ui = std::make_unique<UiClient>(service_->ws_port(), test_token);
    ui->send({{"action", "start"}});
    ui->send({{"action", "set_keys"},
              {"provider", "soniox"},
              {"auth_mode", "token"},
              {"api_url", ""},
              {"anon_key", ""},
              {"auth_token", "user-access-token"},
              {"language", "en"},
              {"mic_transcription", mic}});
    ui->send({{"action", "mic_transcription"}, {"enabled", mic}});
    ui->send({{"action", "set_language"}, {"language", "en"}});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the client.
    EXPECT_EQ(http_request(service_->http_port(), "POST", with_token("/session/start"), "", "halcyra://app").status,
              200);
    // The grant lasts 10 minutes and a session may last an hour, both far longer than a test, so
    // no renewal disturbs the connection counts.
    ui->send({{"action", "set_token"},
              {"token", "speech-grant-1"},
              {"region", "eu"},
              {"ws_url", peer.url()},
              {"expires_in_ms", 600000},
              {"max_session_ms", 3600000}});
    return ui;
  }

  // Reads the whole log again on each call and counts the lines that are exactly the source
  // followed by " start". A log that does not exist yet gives 0.
  int helper_starts(const std::string& source) {
    std::ifstream in(log_);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == source + " start";
    return n;
  }

  // Polls every 20 ms and checks once more after the deadline, so a condition that came true
  // during the last sleep still counts. The timeout does not interrupt a condition that is itself
  // slow.
  bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return condition();
  }

  void expect_socket_alive(UiClient& ui) {
    // Messages received so far are skipped, so a pong that answered an earlier ping cannot pass
    // for the answer to this one.
    const auto before = ui.received().size();
    ui.send({{"action", "ping"}});
    EXPECT_TRUE(eventually(
        [&] {
          auto all = ui.received();
          for (std::size_t i = before; i < all.size(); ++i) {
            if (all[i].value("type", "") == "pong") return true;
          }
          return false;
        },
        5s))
        << "the UI socket no longer answers";
    EXPECT_TRUE(ui.open());
  }

  std::filesystem::path log_;
  std::unique_ptr<ServiceProcess> service_;
};

TEST_F(ServiceTest, AnnouncesReadinessInTheFileAndOnStandardOutput) {
  auto ready_file =
      std::filesystem::path(::testing::TempDir()) / ("audio-ready-" + std::to_string(::getpid()) + ".json");
  // Removed first, so that a file left by an earlier process with the same id cannot satisfy the
  // check at the end.
  std::filesystem::remove(ready_file);
  start({{common::kReadyFileVariable, ready_file.string()}});
  const std::string line = service_->ready_line();
  // rfind from position 0 matches only at the start of the line. This is an ASSERT because the
  // substr below throws on a line shorter than the prefix.
  ASSERT_EQ(line.rfind(common::kReadyPrefix, 0), 0u) << line;
  const std::string text = line.substr(std::string(common::kReadyPrefix).size());
  // Read the way the shell reads it, and written back to the same bytes.
  auto record = common::parse_ready_record(text);
  ASSERT_TRUE(record.has_value()) << text;
  EXPECT_EQ(common::ready_record_json(*record), text);
  EXPECT_EQ(record->protocol, 2u);
  EXPECT_NE(record->http_port, record->ws_port);
  EXPECT_FALSE(record->version.empty());
  EXPECT_FALSE(record->build.empty());
  // Opened in binary and compared byte for byte, so even an added newline at the end of the file
  // would fail.
  std::ifstream in(ready_file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, text) << "the file holds exactly the record";
}

TEST_F(ServiceTest, RefusesRequestsAndUpgradesWithoutTheToken) {
  start();
  const auto http = service_->http_port();
  const auto ws = service_->ws_port();
  EXPECT_EQ(http_request(http, "GET", with_token("/levels")).status, 200);
  EXPECT_EQ(http_request(http, "GET", "/levels").status, 401);
  // A wrong token gets the same 401 as a missing one.
  EXPECT_EQ(http_request(http, "GET", "/levels?token=" + std::string(48, 'f')).status, 401);
  EXPECT_EQ(http_request(http, "POST", "/session/start").status, 401);
  // The right token is not enough by itself: a foreign origin gets 403. A loopback origin is
  // accepted and returned as the allowed origin.
  EXPECT_EQ(http_request(http, "GET", with_token("/levels"), "", "http://evil.example").status, 403);
  auto app = http_request(http, "GET", with_token("/levels"), "", "http://127.0.0.1:8080");
  EXPECT_EQ(app.allow_origin, "http://127.0.0.1:8080");

  EXPECT_EQ(try_ws_upgrade(ws, "/ws"), 401);
  EXPECT_EQ(try_ws_upgrade(ws, "/ws?token=nope"), 401);
  EXPECT_EQ(try_ws_upgrade(ws, with_token("/ws"), "http://evil.example"), 403);
  // With a valid token, an unknown path gives 404 rather than 401, which shows that this refusal
  // is about the path.
  EXPECT_EQ(try_ws_upgrade(ws, with_token("/elsewhere")), 404);
  EXPECT_EQ(try_ws_upgrade(ws, with_token("/ws"), "halcyra://app"), 101);
}

TEST_F(ServiceTest, EndsWhenTheParentProcessIsGone) {
  // A sleep process plays the parent, so the test can end it and go on running to watch the
  // service.
  common::SpawnOptions sleeper;
  sleeper.argv = {"sleep", "60"};
  sleeper.search_path = true;
  common::Child parent = common::spawn(sleeper);
  start({{"HALCYRA_PARENT_PID", std::to_string(parent.pid())}});
  EXPECT_FALSE(service_->wait_exit(500ms)) << "alive while the parent lives";
  // The wait matters as well as the kill: a killed child that nobody has waited for stays in the
  // process table as a zombie.
  parent.kill_and_wait();
  auto status = service_->wait_exit(5s);
  ASSERT_TRUE(status) << "still running after its parent ended";
}

TEST_F(ServiceTest, BadMessagesGetAClearErrorAndTheSocketStaysUp) {
  start();
  UiClient ui(service_->ws_port(), test_token);
  // Four bad messages, but only three end as "error"; the last one is well formed and fails on its
  // address, which is answered with "stt_error".
  ui.send_raw("{not json");
  ui.send({{"action", "dance"}});
  ui.send({{"action", "mic_transcription"}, {"enabled", "maybe"}});
  ui.send({{"action", "set_token"}, {"token", "k"}, {"ws_url", "ws://speech.example.com/x"}});
  auto errors = [&] {
    std::vector<std::string> texts;
    for (const auto& m : ui.received()) {
      if (m.value("type", "") == "error") texts.push_back(m.value("error", ""));
    }
    return texts;
  };
  // Waits for all three before comparing, since the comparison below also fixes their order.
  ASSERT_TRUE(eventually([&] { return errors().size() == 3; }, 5s));
  EXPECT_EQ(errors(), (std::vector<std::string>{"Invalid JSON message.", "Unknown action: dance",
                                                "\"enabled\" must be true or false."}));
  // A refused speech address is a speech error the UI shows, not a protocol error.
  auto refused = ui.wait_for(of_type("stt_error"), 5s);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "The speech service address must use wss:// unless it is on this machine.");
  expect_socket_alive(ui);
}

TEST_F(ServiceTest, MeetingAudioBecomesInterviewerTranscriptsAndTheMicStaysOff) {
  SpeechPeer peer;
  // The service's output goes to a file of its own, which is searched for secrets at the end of
  // the test.
  const auto service_log =
      std::filesystem::path(::testing::TempDir()) / ("service-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(service_log);
  start({}, service_log.string());
  auto ui = open_session(peer, false);

  // The peer's text arrives in two stages, a partial "Tell me" and then the complete sentence, and
  // the UI must see both.
  auto partial = ui->wait_for(transcript("interviewer", false));
  ASSERT_TRUE(partial) << "no partial transcript";
  EXPECT_EQ((*partial)["text"], "Tell me");
  auto final = ui->wait_for(transcript("interviewer", true));
  ASSERT_TRUE(final);
  EXPECT_EQ((*final)["text"], "Tell me about yourself.");
  EXPECT_EQ((*final)["language"], "en");
  EXPECT_TRUE((*final)["timestamp"].is_number());
  auto endpoint = ui->wait_for([](const json& m) { return m.value("type", "") == "endpoint"; });
  ASSERT_TRUE(endpoint);
  EXPECT_EQ((*endpoint)["speaker"], "interviewer");
  EXPECT_TRUE((*endpoint)["t_speech_end"].is_number());
  EXPECT_TRUE(ui->wait_for([](const json& m) {
    return m.value("type", "") == "stream_status" && m.value("interviewer", false) && m.value("ready", false);
  }));
  EXPECT_TRUE(ui->wait_for(
      [](const json& m) { return m.value("type", "") == "levels" && m.value("interviewer_speaking", false); }));

  auto connections = peer.connections();
  ASSERT_EQ(connections.size(), 1u) << "microphone transcription is off: one stream only";
  const auto& c = connections[0];
  // The grant from set_token is used twice, in the upgrade's Authorization header and as api_key
  // in the first message. The user's own token from set_keys is in neither place.
  EXPECT_EQ(c.authorization, "Bearer speech-grant-1");
  EXPECT_EQ(c.config["api_key"], "speech-grant-1");
  EXPECT_EQ(c.config["model"], "stt-rt-v5");
  EXPECT_EQ(c.config["audio_format"], "pcm_s16le");
  EXPECT_EQ(c.config["sample_rate"], 16000);
  EXPECT_EQ(c.config["num_channels"], 1);
  EXPECT_EQ(c.config["enable_endpoint_detection"], true);
  EXPECT_EQ(c.config["language_hints"], json::array({"en"}));
  EXPECT_GT(c.binary_frames, 0u);
  // 3200 bytes are 100 ms of this format: 16000 samples a second, 2 bytes each, one channel. An
  // odd length would cut a 16-bit sample in half.
  EXPECT_LE(c.largest_frame, 3200u);
  EXPECT_FALSE(c.odd_frame);
  EXPECT_EQ(helper_starts("mic"), 0);
  EXPECT_FALSE(ui->wait_for(transcript("candidate", true), 100ms));

  // The client and the process object are dropped before the log is read, so the search covers the
  // end of the run as well.
  ui.reset();
  service_.reset();
  std::ifstream in(service_log);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This line must be found first; otherwise the searches below would also pass on an empty log.
  EXPECT_NE(log.find("interviewer speech session open"), std::string::npos) << "the log was not captured";
  // Spoken words count as secrets here, alongside the UI token, the speech grant and the user's
  // token.
  for (const std::string& secret : {test_token, std::string("speech-grant-1"), std::string("user-access-token"),
                                    std::string("Tell me about yourself"), std::string("Tell me")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log shows \"" << secret << "\"";
  }
}

TEST_F(ServiceTest, MicrophoneTranscriptionAddsCandidateTranscripts) {
  SpeechPeer peer;
  start();
  auto ui = open_session(peer, true);
  ASSERT_TRUE(ui->wait_for(transcript("candidate", true))) << "no candidate transcript";
  ASSERT_TRUE(ui->wait_for(transcript("interviewer", true)));
  // Each speaker has a connection of its own, so two transcribed channels mean two connections.
  EXPECT_EQ(peer.connections().size(), 2u);
  EXPECT_EQ(helper_starts("mic"), 1);

  // Turning it off ends the microphone stream and its helper.
  ui->send({{"action", "mic_transcription"}, {"enabled", false}});
  // Exactly one closed connection is wanted: with two, the interviewer's stream would have ended
  // along with the microphone's.
  EXPECT_TRUE(peer.wait(
      [](const auto& cs) {
        int closed = 0;
        for (const auto& c : cs) closed += c.closed;
        return closed == 1;
      },
      5s));
  // The default for candidate is true, so a status message that lacks the field does not pass for
  // one that says the stream is off.
  EXPECT_TRUE(ui->wait_for(
      [](const json& m) {
        return m.value("type", "") == "stream_status" && m.value("interviewer", false) && !m.value("candidate", true);
      },
      5s));
}

// Covers a helper that exits and one that crashes. In both cases the UI socket must keep
// answering, and transcripts must still arrive after the restarts.
TEST_F(ServiceTest, HelperInterruptedOrCrashingMidSessionIsRestartedWhileTheSocketStaysOpen) {
  struct Case {
    const char* plan;
    const char* why;
  } cases[] = {{"speech,exit_after=1300:2", "device change"}, {"speech,crash_after=1300", "crash"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SpeechPeer peer;
    start({{"FAKE_CAPTURE_SYSTEM", c.plan}});
    auto ui = open_session(peer, false);
    // Three starts mean two restarts, so the service has to recover more than once.
    ASSERT_TRUE(eventually([&] { return helper_starts("system") >= 3; }, 15s)) << "helper was not restarted";
    expect_socket_alive(*ui);
    auto levels = http_request(service_->http_port(), "GET", with_token("/levels")).json();
    EXPECT_EQ(levels["sys_device"], "Fake speakers");
    ASSERT_TRUE(ui->wait_for(transcript("interviewer", true), 15s)) << "audio no longer reaches the speech service";
    // start creates the new process before it replaces the pointer, so without this reset the old
    // process object would still exist while the new one starts and the shared log is removed.
    service_.reset();
  }
}

TEST_F(ServiceTest, EmptyTokenStopsStreamingAtOnceAndAsksForANewOne) {
  SpeechPeer peer;
  start();
  auto ui = open_session(peer, false);
  // Waits for audio to flow first, so the empty token arrives while a stream is in use and there
  // is something to stop.
  ASSERT_TRUE(peer.wait([](const auto& cs) { return !cs.empty() && cs[0].binary_frames > 0; }));
  ui->send({{"action", "set_token"}, {"token", ""}});
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(peer.wait([](const auto& cs) { return cs[0].closed; }, 3s)) << "the old grant is still in use";
  // The peer notes when its connection closed, so this measures the close itself and not how often
  // the test happened to look.
  EXPECT_LT(peer.connections()[0].closed_at - sent, 1s);
  EXPECT_TRUE(ui->wait_for([](const json& m) {
    return m.value("type", "") == "stream_status" && m.value("need_token", false) && !m.value("interviewer", true);
  }));
  // Leaves time for an unwanted reconnect to show up before the connections are counted.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(peer.connections().size(), 1u) << "no new session without a grant";
}

TEST_F(ServiceTest, SilenceSendsKeepalivesAndFlushAsksForFinalText) {
  SpeechPeer peer;
  start({{"FAKE_CAPTURE_SYSTEM", "silence"}});
  auto ui = open_session(peer, false);
  // A silent helper still leads to an open connection, kept alive by keepalive messages while no
  // audio frames are sent.
  ASSERT_TRUE(peer.wait([](const auto& cs) { return !cs.empty() && cs[0].keepalives >= 1; }, 6s));
  EXPECT_EQ(peer.connections()[0].binary_frames, 0u) << "silence is not streamed";
  ui->send({{"action", "flush"}});
  // The count is exact: the socket's flush asks for final text once, and the HTTP flush further
  // down brings it to 2.
  ASSERT_TRUE(peer.wait([](const auto& cs) { return cs[0].finalizes == 1; }, 3s));
  auto final = ui->wait_for(transcript("interviewer", true), 3s);
  ASSERT_TRUE(final) << "the finalize answer did not reach the UI";
  EXPECT_EQ(http_request(service_->http_port(), "POST", with_token("/flush")).status, 200);
  EXPECT_TRUE(peer.wait([](const auto& cs) { return cs[0].finalizes == 2; }, 3s));
}

// The key can be turned down by an error on the open connection or by a refused upgrade. The texts
// differ, but both must lead to need_token and to no further attempt until a new grant arrives.
TEST_F(ServiceTest, RefusedSpeechKeyIsReportedAndANewTokenRequested) {
  struct Case {
    SpeechPeer::Mode mode;
    const char* error;
  } cases[] = {
      {SpeechPeer::Mode::reject_key, "Soniox error 401: Invalid temporary API key."},
      {SpeechPeer::Mode::refuse_upgrade, "Soniox refused the speech key; a new one is needed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SpeechPeer peer(c.mode);
    start();
    auto ui = open_session(peer, false);
    auto error = ui->wait_for(of_type("stt_error"));
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["error"], c.error);
    EXPECT_TRUE(ui->wait_for(
        [](const json& m) { return m.value("type", "") == "stream_status" && m.value("need_token", false); }));
    // A pause for a retry to show itself. The refused upgrade counts as a connection too, so 1 is
    // the right number in both cases.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(peer.connections().size(), 1u) << "the refused key is not tried again";
    // This grant leaves out region and max_session_ms, and the service still has to connect with
    // it.
    ui->send({{"action", "set_token"}, {"token", "speech-grant-2"}, {"ws_url", peer.url()}, {"expires_in_ms", 600000}});
    EXPECT_TRUE(peer.wait([](const auto& cs) { return cs.size() == 2; }, 5s)) << "the new grant is used";
    expect_socket_alive(*ui);
    ui.reset();
    service_.reset();
  }
}

TEST_F(ServiceTest, LevelsClipsClearReconnectAndStop) {
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  const auto port = service_->http_port();
  EXPECT_EQ(http_request(port, "GET", with_token("/levels")).json()["sys_active"], false) << "nothing before a session";
  ASSERT_EQ(http_request(port, "POST", with_token("/session/start")).status, 200);
  // Waits for activity, level and speech in one and the same response, because they need not all
  // turn true at the same moment.
  ASSERT_TRUE(eventually([&] {
    auto levels = http_request(port, "GET", with_token("/levels")).json();
    return levels["sys_active"] == true && levels["sys"].get<double>() > 0.2 && levels["sys_speaking"] == true;
  }));
  auto levels = http_request(port, "GET", with_token("/levels")).json();
  for (const char* key : {"mic", "sys", "mic_active", "sys_active", "mic_device", "sys_device", "mic_speaking",
                          "sys_speaking", "last_voice_at"}) {
    EXPECT_TRUE(levels.contains(key)) << key;
  }
  // The bound rules out zero and a count of seconds since boot; the value has to be epoch seconds.
  EXPECT_GT(levels["last_voice_at"].get<double>(), 1.6e9);

  // Lets the clip grow, so that the one read after the clear is clearly shorter.
  std::this_thread::sleep_for(300ms);
  auto clips = http_request(port, "GET", with_token("/audio")).json();
  const std::string sys = clips["sys_wav_b64"];
  // Four base64 characters hold three bytes, so this compares "RIF", the start of a WAV file.
  EXPECT_EQ(sys.substr(0, 4), "UklG") << "base64 of a RIFF header";
  EXPECT_EQ(clips["mic_wav_b64"], "") << "the microphone is off";
  ASSERT_EQ(http_request(port, "POST", with_token("/clear")).status, 200);
  auto cleared = http_request(port, "GET", with_token("/audio")).json();
  // Shorter rather than empty, because the tone goes on and adds new audio between the clear and
  // this read.
  EXPECT_LT(cleared["sys_seconds"].get<double>(), clips["sys_seconds"].get<double>());

  ASSERT_EQ(http_request(port, "POST", with_token("/reconnect")).status, 200);
  // The session start accounts for the first start and the reconnect for the second.
  EXPECT_TRUE(eventually([&] { return helper_starts("system") == 2; })) << "reconnect reopens the helper";

  // Turning the microphone on during a session starts its helper without a new session.
  ASSERT_EQ(http_request(port, "POST", with_token("/mic_transcription"), R"({"enabled":true})").status, 200);
  EXPECT_TRUE(eventually([&] { return helper_starts("mic") == 1; }));
  // The language is stored in lower case, so "FR" is reported as "fr".
  ASSERT_EQ(http_request(port, "POST", with_token("/language"), R"({"language":"FR"})").status, 200);
  EXPECT_EQ(http_request(port, "GET", with_token("/diagnostics")).json()["language"], "fr");

  ASSERT_EQ(http_request(port, "POST", with_token("/session/stop")).status, 200);
  EXPECT_EQ(http_request(port, "GET", with_token("/levels")).json()["sys_active"], false);
}

TEST_F(ServiceTest, OneSessionsAudioNeverReachesTheNextSessionsClips) {
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  const auto port = service_->http_port();
  auto clips = [&] { return http_request(port, "GET", with_token("/audio")).json(); };
  ASSERT_EQ(http_request(port, "POST", with_token("/session/start")).status, 200);
  // Builds up more than 1.5 s of audio, so that any of it left over would stand out in the next
  // session's first clip.
  ASSERT_TRUE(eventually([&] { return clips()["sys_seconds"].get<double>() > 1.5; }));
  ASSERT_EQ(http_request(port, "POST", with_token("/session/stop")).status, 200);
  EXPECT_EQ(clips()["sys_wav_b64"], "") << "stopping empties the clips";

  // Taken before the start request, so the measured time is at least as long as the new session
  // has existed. If both requests take 0.2 s, the clip may hold at most 0.25 s, and a leftover of
  // 1.5 s fails.
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_EQ(http_request(port, "POST", with_token("/session/start")).status, 200);
  const double first = clips()["sys_seconds"].get<double>();
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
  EXPECT_LE(first, since + 0.05) << "the new session's first clip holds older audio";
}

// Epoch seconds now, as the service stamps transcripts.
double epoch_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The stream time of the audio that was heard at `heard_at` (the frame that arrived next).
double stream_ms_heard_at(const PeerConnection& c, double heard_at) {
  // Arrivals are searched in the order they were recorded. A time later than the last arrival
  // gives the last frame's stream time, and a connection without frames gives 0.
  for (const auto& [stream_ms, arrived] : c.arrivals) {
    if (arrived >= heard_at) return stream_ms;
  }
  return c.arrivals.empty() ? 0 : c.arrivals.back().first;
}

// A final English token that lasts 200 ms. Spaces belong to the text, so a word that follows
// another brings its own leading space.
json word(const std::string& text, double start_ms) {
  return {{"text", text}, {"is_final", true}, {"language", "en"}, {"start_ms", start_ms}, {"end_ms", start_ms + 200}};
}
// Ends an utterance in the scripted answers; it carries no times, and the transcripts expected by
// these tests do not contain it.
const json end_marker = {{"text", "<end>"}, {"is_final", true}};

TEST_F(ServiceTest, TranscriptsAreStampedWithTheTimeTheirWordsWereHeard) {
  SpeechPeer peer(SpeechPeer::Mode::scripted);
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  auto ui = open_session(peer, false);
  // The peer needs some history, since the earliest moment looked up below lies 0.7 s in the past.
  ASSERT_TRUE(peer.wait([](const auto& cs) { return !cs.empty() && cs[0].arrivals.size() > 60; }));
  // Half a second back, so that the later moment, 0.05 s after the reference, is also in the past
  // and its audio can already have arrived.
  const double reference = epoch_now() - 0.5;
  // One copy serves both lookups, so they work on the same list of arrivals.
  auto c = peer.connections()[0];
  peer.say({{"tokens", {word("Early.", stream_ms_heard_at(c, reference - 0.2)), end_marker}}});
  peer.say({{"tokens", {word("Late.", stream_ms_heard_at(c, reference + 0.05)), end_marker}}});
  auto early =
      ui->wait_for([](const json& m) { return m.value("text", "") == "Early." && m.value("is_final", false); });
  auto late = ui->wait_for([](const json& m) { return m.value("text", "") == "Late." && m.value("is_final", false); });
  ASSERT_TRUE(early && late);
  // The UI drops what was heard more than 100 ms before its last clear.
  // The peer learns of audio a little after it was heard, so the stamps may
  // be earlier than its estimate, never later.
  for (const auto& [message, heard] : {std::pair{*early, reference - 0.2}, std::pair{*late, reference + 0.05}}) {
    EXPECT_GT(message["timestamp"].get<double>(), heard - 0.12) << message["text"];
    EXPECT_LT(message["timestamp"].get<double>(), heard + 0.03) << message["text"];
  }
  // The tolerances keep the two apart. Relative to the reference, the early word is stamped at
  // -0.17 at the latest and the late word at -0.07 at the earliest, so -0.1 lies between them.
  EXPECT_LT((*early)["timestamp"].get<double>(), reference - 0.1);
  EXPECT_GT((*late)["timestamp"].get<double>(), reference - 0.1);
}

TEST_F(ServiceTest, AClearDropsWordsHeardBeforeItThatArriveAfterIt) {
  SpeechPeer peer(SpeechPeer::Mode::scripted);
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  auto ui = open_session(peer, false);
  ASSERT_TRUE(peer.wait([](const auto& cs) { return !cs.empty() && cs[0].arrivals.size() > 60; }));
  const double cleared = epoch_now();
  ui->send({{"action", "clear"}});
  std::this_thread::sleep_for(400ms);  // the speech service is still behind the clear
  auto c = peer.connections()[0];
  // One message holds words from both sides of the clear, so the service has to decide word by
  // word and cannot keep or drop the message as a whole.
  peer.say({{"tokens",
             {word("Before", stream_ms_heard_at(c, cleared - 0.2)),
              word(" after.", stream_ms_heard_at(c, cleared + 0.05)), end_marker}}});
  auto final = ui->wait_for(transcript("interviewer", true));
  ASSERT_TRUE(final);
  // The space in front of the first remaining word is gone as well.
  EXPECT_EQ((*final)["text"], "after.") << "only the words heard after the clear";
  EXPECT_GT((*final)["timestamp"].get<double>(), cleared - 0.1);
}

TEST_F(ServiceTest, AUiThatReconnectsGetsTheWordsHeardWhileItWasAway) {
  SpeechPeer peer(SpeechPeer::Mode::scripted);
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  auto ui = open_session(peer, false);
  ASSERT_TRUE(peer.wait([](const auto& cs) { return !cs.empty() && cs[0].binary_frames > 10; }));
  ui.reset();  // the page reloads, or its socket drops mid-sentence
  // Counted after the UI has gone, so the frames awaited next were sent with no UI connected.
  const auto frames = peer.connections()[0].binary_frames;
  ASSERT_TRUE(peer.wait([&](const auto& cs) { return cs[0].binary_frames > frames + 10; }, 5s))
      << "the speech session stopped with the UI gone";
  peer.say({{"tokens", {word("While", 0), word(" away.", 200), end_marker}}});
  // Another stretch of audio gives the service time to take in the words before a UI is back, so
  // they have to be kept and not just passed on.
  ASSERT_TRUE(peer.wait([&](const auto& cs) { return cs[0].binary_frames > frames + 30; }, 5s));

  UiClient back(service_->ws_port(), test_token);
  auto final = back.wait_for(transcript("interviewer", true), 5s);
  ASSERT_TRUE(final) << "the words heard while no UI listened were lost";
  EXPECT_EQ((*final)["text"], "While away.");
  EXPECT_TRUE(back.wait_for(of_type("endpoint"), 1s));
  auto connections = peer.connections();
  // Still the same single connection: the UI's return must not open a second one.
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_FALSE(connections[0].closed) << "the speech session was not kept through the reconnect";
}

TEST_F(ServiceTest, ASessionNearItsTimeLimitGivesItsLastWordsBeforeItIsReplaced) {
  SpeechPeer peer(SpeechPeer::Mode::scripted);
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  // Opened by hand because open_session grants an hour, and this test needs a limit of 2 s.
  auto ui = std::make_unique<UiClient>(service_->ws_port(), test_token);
  ui->send({{"action", "start"}});
  ASSERT_EQ(http_request(service_->http_port(), "POST", with_token("/session/start")).status, 200);
  ui->send({{"action", "set_token"},
            {"token", "speech-grant-1"},
            {"ws_url", peer.url()},
            {"expires_in_ms", 600000},
            {"max_session_ms", 2000}});
  // At least two, since with so short a limit the second session may itself have been replaced by
  // the time of the check.
  ASSERT_TRUE(peer.wait([](const auto& cs) { return cs.size() >= 2; }, 10s)) << "the session was not replaced";
  const auto first = peer.connections()[0];
  // Exactly one finalize on the old connection: its last words are requested once, before it is
  // given up.
  EXPECT_EQ(first.finalizes, 1) << "the replaced session was not asked for its last words";
  // The peer answers a finalize with the words still pending.
  auto final = ui->wait_for(transcript("interviewer", true), 3s);
  ASSERT_TRUE(final) << "the pending words of the replaced session were dropped";
  EXPECT_EQ((*final)["text"], "Tell me about yourself.");
  EXPECT_TRUE(peer.wait([](const auto& cs) { return cs[1].binary_frames > 0; }, 5s))
      << "the fresh session gets the audio";
}

TEST_F(ServiceTest, SettingsArriveThroughSetKeysAsWellAsTheirOwnActions) {
  start();
  UiClient ui(service_->ws_port(), test_token);
  ui.send({{"action", "start"}});
  auto report = [&] { return http_request(service_->http_port(), "GET", with_token("/diagnostics")).json(); };
  // The steps build on each other. The last one sends set_keys without mic_transcription and
  // expects the false from the step before, so a field that is left out changes nothing. " DE "
  // shows that spaces are trimmed and case is lowered.
  struct Step {
    json message;
    const char* key;
    json expected;
  } steps[] = {
      {{{"action", "set_keys"}, {"mic_transcription", true}}, "mic_transcription", true},
      {{{"action", "set_keys"}, {"language", " DE "}}, "language", "de"},
      {{{"action", "set_language"}, {"language", "fr"}}, "language", "fr"},
      {{{"action", "mic_transcription"}, {"enabled", false}}, "mic_transcription", false},
      {{{"action", "set_keys"}, {"auth_token", "user-access-token"}}, "mic_transcription", false},
  };
  for (const auto& step : steps) {
    ui.send(step.message);
    EXPECT_TRUE(eventually([&] { return report()[step.key] == step.expected; }, 3s)) << step.message.dump();
  }
  // The microphone is on from the first step to the fourth, and the two language changes in
  // between must not restart its helper.
  EXPECT_EQ(helper_starts("mic"), 1) << "the microphone ran while it was on";
  // Searches the whole report as text, so the token would be found under whatever key it appeared.
  EXPECT_EQ(report().dump().find("user-access-token"), std::string::npos) << "the user's token is not kept or shown";
}

TEST_F(ServiceTest, ClearFromOneSocketEmptiesTheClipsAndTellsTheOtherSockets) {
  start({{"FAKE_CAPTURE_SYSTEM", "tone"}});
  UiClient first(service_->ws_port(), test_token);
  UiClient second(service_->ws_port(), test_token);
  // Only the first socket starts the session; the second just listens and must still get the
  // broadcasts.
  first.send({{"action", "start"}});
  auto seconds = [&] {
    return http_request(service_->http_port(), "GET", with_token("/audio")).json()["sys_seconds"].get<double>();
  };
  ASSERT_TRUE(eventually([&] { return seconds() > 0.5; }));
  first.send({{"action", "clear"}});
  EXPECT_TRUE(second.wait_for(of_type("clear"), 3s)) << "the other socket was not told";
  // Read after the second socket has been told, so the clear has been taken up by then. The tone
  // goes on, so the clip is shorter than before but not necessarily empty.
  EXPECT_LT(seconds(), 0.5);
  EXPECT_FALSE(first.wait_for(of_type("clear"), 200ms)) << "the sender already cleared its own text";
  EXPECT_TRUE(second.wait_for(of_type("speech_start"), 1s)) << "voice onsets are announced to every socket";
}

TEST_F(ServiceTest, ReportCarriesWhatTheSystemCheckReads) {
  start({{"FAKE_CAPTURE_MIC", "fail=No microphone is available."}});
  const auto port = service_->http_port();
  // Enabled before the session starts, so the failing microphone is part of the session from its
  // beginning.
  http_request(port, "POST", with_token("/mic_transcription"), R"({"enabled":true})");
  http_request(port, "POST", with_token("/session/start"));
  // Waits for both facts together: the system helper's device and the microphone's failure come
  // from separate helpers and may arrive in either order.
  ASSERT_TRUE(eventually([&] {
    auto report = http_request(port, "GET", with_token("/diagnostics")).json();
    return report["audio"]["loopback_count"] == 1 && !report["audio"]["open_errors"].empty();
  }));
  auto report = http_request(port, "GET", with_token("/diagnostics")).json();
  EXPECT_EQ(report["protocol"], 2);
  EXPECT_EQ(report["frozen"], true);
  for (const char* key : {"version", "platform", "runtime", "mic_privacy"}) EXPECT_TRUE(report.contains(key)) << key;
  EXPECT_EQ(report["mic_privacy"]["global"], "allow") << "from the helper's permission report";
  const auto& audio = report["audio"];
  for (const char* key : {"backend", "start_error", "loopback_supported", "loopback_count", "devices", "mic", "inputs",
                          "open_errors", "bleed_risk"}) {
    EXPECT_TRUE(audio.contains(key)) << key;
  }
  EXPECT_EQ(audio["loopback_supported"], true);
  // A failed microphone counts as a known outcome, so the backend is named although one channel
  // does not capture.
  EXPECT_NE(audio["backend"], "not started");
  EXPECT_EQ(audio["open_errors"].back()["message"], "No microphone is available.");
  EXPECT_TRUE(audio["mic"].is_null());
  EXPECT_EQ(audio["active_interviewer_device"], "Fake speakers");
  EXPECT_EQ(report.dump().find(test_token), std::string::npos) << "the report never shows the token";
}

TEST_F(ServiceTest, MissingHelperIsReportedNotHidden) {
  // The path does not exist, so no helper can be started. The report is read straight after the
  // session request, without polling: the missing helper has to be known by then.
  start({{"HALCYRA_MAC_CAPTURE_HELPER", "/nonexistent/halcyra-capture"}});
  const auto port = service_->http_port();
  http_request(port, "POST", with_token("/session/start"));
  auto report = http_request(port, "GET", with_token("/diagnostics")).json();
  EXPECT_EQ(report["audio"]["loopback_supported"], false);
  EXPECT_EQ(report["audio"]["start_error"], "The macOS capture helper is missing. Reinstall HalcyraAI.");
  EXPECT_EQ(http_request(port, "GET", with_token("/levels")).json()["sys_active"], false);
}

}  // namespace
}  // namespace audio_service::testing
