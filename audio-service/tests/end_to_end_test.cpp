// Real processes end to end: espeak-ng speech played into a PulseAudio null
// sink (and fed into the test microphone) goes through the real capture
// helper and the real service to the speech stand-in (dev/speech), and comes
// back to the UI socket as transcripts. Runs under scripts/with-pulseaudio.sh.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/clients.h"
#include "support/service_process.h"

namespace audio_service::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

const std::string speech_key = "e2e-speech-key-0123456789";
const std::string scripted_text = "Tell me about a project you led.";

// Only the exact value "1" turns missing programs into failures; when the variable is unset or
// holds anything else the tests are skipped.
bool services_required() {
  const char* value = std::getenv("HALCYRA_REQUIRE_SERVICES");
  return value && std::string(value) == "1";
}

// FAIL and GTEST_SKIP both return from the function they stand in, so this works only in functions
// returning void, and nothing after a failed condition runs. The do/while (0) makes it one
// statement that takes a semicolon.
#define REQUIRE_OR_SKIP(condition, what)                                    \
  do {                                                                      \
    if (!(condition)) {                                                     \
      if (services_required()) FAIL() << "missing for this test: " << what; \
      GTEST_SKIP() << "missing: " << what;                                  \
    }                                                                       \
  } while (0)

common::RunResult run(std::vector<std::string> argv) {
  auto result = common::run_and_capture(std::move(argv), "");
  return result;
}

// The speech stand-in, started with a script and the test key.
class SpeechStandIn {
 public:
  // Returns only once the server has printed its address, so url() holds a real port as soon as
  // the object exists. It throws when the output ends or when 30 s pass without that line, and the
  // message carries whatever was printed until then.
  explicit SpeechStandIn(const fs::path& script, std::vector<std::string> extra_env = {}) {
    common::SpawnOptions options;
    // node itself (not npm start) so that stopping it leaves no server behind.
    const fs::path root = fs::path(HALCYRA_SOURCE_ROOT) / "dev/speech";
    options.argv = {"node", "--import", "file://" + (root / "node_modules/tsx/dist/loader.mjs").string(),
                    (root / "src/main.ts").string()};
    options.search_path = true;
    auto env = common::current_environment();
    env.push_back("PORT=0");
    env.push_back("HALCYRA_DEV_SPEECH_KEY=" + speech_key);
    env.push_back("HALCYRA_DEV_SPEECH_SCRIPT=" + script.string());
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    options.env = env;
    options.in = common::Stdio::null();
    options.out = common::Stdio::pipe();
    child_ = common::spawn(options);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string out;
    while (std::chrono::steady_clock::now() < deadline) {
      // The 200 ms limit lets the loop look at the deadline again even when the child prints
      // nothing; a plain read could block past it.
      pollfd p{child_.stdout_fd(), POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(child_.stdout_fd(), buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      auto at = out.find("LISTENING http://127.0.0.1:");
      // A read may end in the middle of the number, so the port is taken only after its newline
      // has come. With "...127.0.0.1:543" in one read and "21\n" in the next, parsing early would
      // give 543 instead of 54321.
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::stoi(out.substr(at + std::string("LISTENING http://127.0.0.1:").size()));
        return;
      }
    }
    throw std::runtime_error("the speech stand-in did not start: " + out);
  }
  // Waiting after the kill means the process is gone and reaped before the next test starts its
  // own.
  ~SpeechStandIn() { child_.kill_and_wait(); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/transcribe-websocket"; }

 private:
  common::Child child_;
  int port_ = 0;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The checks come before anything is created. When one skips or fails, the test body does not
    // run but TearDown still does, so TearDown has to cope with null pointers and an empty dir_.
    REQUIRE_OR_SKIP(std::getenv("PULSE_SERVER"), "a private PulseAudio server (scripts/with-pulseaudio.sh)");
    REQUIRE_OR_SKIP(fs::exists(REAL_CAPTURE_HELPER), "the capture helper " REAL_CAPTURE_HELPER);
    REQUIRE_OR_SKIP(fs::exists(fs::path(HALCYRA_SOURCE_ROOT) / "dev/speech/node_modules"),
                    "dev/speech with its packages (npm ci)");
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::path(::testing::TempDir()) / ("audio-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    wav_ = dir_ / "speech.wav";
    auto spoken = run({"/usr/bin/espeak-ng", "-w", wav_.string(), "Tell me about a project you led"});
    REQUIRE_OR_SKIP(spoken.status.success(), "espeak-ng");
    std::ofstream(dir_ / "script.json") << json::array({scripted_text}).dump();
    stand_in_ = std::make_unique<SpeechStandIn>(dir_ / "script.json");
    auto env = managed_env(REAL_CAPTURE_HELPER);
    service_ = std::make_unique<ServiceProcess>(env);
    // The tests ask for the service's ports straight after SetUp, so it has to be ready by then.
    service_->wait_ready();
  }

  void TearDown() override {
    service_.reset();
    stand_in_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::unique_ptr<UiClient> open_session(bool mic) {
    auto ui = std::make_unique<UiClient>(service_->ws_port(), test_token);
    ui->send({{"action", "start"}});
    ui->send({{"action", "set_keys"},
              {"provider", "soniox"},
              {"auth_mode", "token"},
              {"auth_token", ""},
              {"language", "en"},
              {"mic_transcription", mic}});
    ui->send({{"action", "mic_transcription"}, {"enabled", mic}});
    ui->send({{"action", "set_language"}, {"language", "en"}});
    http_request(service_->http_port(), "POST", "/session/start?token=" + test_token);
    // The grant lasts ten minutes, well beyond the waits of a test, so it does not run out
    // halfway.
    ui->send({{"action", "set_token"}, {"token", speech_key}, {"ws_url", stand_in_->url()}, {"expires_in_ms", 600000}});
    return ui;
  }

  // Waits up to 15 s for a status message that marks the channel as open. A message without that
  // field counts as false, so other statuses are passed over.
  bool streaming(UiClient& ui, const char* channel) {
    return ui
        .wait_for(
            [channel](const json& m) { return m.value("type", "") == "stream_status" && m.value(channel, false); }, 15s)
        .has_value();
  }

  // The ASSERT returns from this helper only; after a failure the calling test goes on and fails
  // again at its own wait for a transcript.
  void play_into_speakers(const fs::path& wav) {
    auto played = run({"/usr/bin/paplay", "-d", "halcyra_speaker", wav.string()});
    ASSERT_TRUE(played.status.success()) << played.err;
  }
  void play_into_speakers() { play_into_speakers(wav_); }

  // The RMS level of a sound file in dBFS, as sox measures it.
  static double rms_db(const fs::path& wav) {
    // The stats effect writes its table to standard error, which is why err is searched and not
    // out. stod skips the padding after the label and stops after the first number, which is the
    // overall level.
    auto stats = run({"/usr/bin/sox", wav.string(), "-n", "stats"});
    const std::string label = "RMS lev dB";
    auto at = stats.err.find(label);
    if (at == std::string::npos) throw std::runtime_error("sox stats: " + stats.err);
    return std::stod(stats.err.substr(at + label.size()));
  }

  // `from` made `db` dBFS loud (RMS) into `to`.
  static void set_level(const fs::path& from, const fs::path& to, double db) {
    // The gain is the wanted level minus the measured one: speech at -20 dBFS brought to -50 needs
    // -50 - (-20) = -30 dB.
    auto gained = run({"/usr/bin/sox", from.string(), to.string(), "gain", std::to_string(db - rms_db(from))});
    if (!gained.status.success()) throw std::runtime_error("sox gain: " + gained.err);
  }

  // Writes the speech, then silence, into the test microphone's FIFO at about real time.
  void feed_microphone() {
    const fs::path raw = dir_ / "speech.raw";
    auto converted = run({"/usr/bin/sox", wav_.string(), "-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16",
                          "-c", "1", raw.string()});
    ASSERT_TRUE(converted.status.success()) << converted.err;
    std::ifstream in(raw, std::ios::binary);
    std::string samples((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two seconds of silence: 44100 samples x 2 bytes x 2 s = 176400 zero bytes.
    samples.append(44100 * 2 * 2, '\0');
    const char* fifo = std::getenv("HALCYRA_MIC_FIFO");
    ASSERT_TRUE(fifo);
    // Non-blocking: while nobody records the microphone the server does not
    // read it, and what does not fit is simply not heard, as with a real one.
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when no process has the FIFO open for reading, so this
    // also checks that the sound server has loaded the test microphone.
    ASSERT_GE(fd, 0);
    const std::size_t step = 4410 * 2;  // 100 ms
    for (std::size_t at = 0; at < samples.size(); at += step) {
      const std::size_t n = std::min(step, samples.size() - at);
      // A full FIFO gives EAGAIN; that block is dropped, not retried, so the feed keeps its pace.
      // Any other error is a real failure.
      if (::write(fd, samples.data() + at, n) < 0) {
        ASSERT_EQ(errno, EAGAIN);
      }
      // One block holds 4410 samples, which is 100 ms at 44100 Hz, so this pause keeps the feed
      // near real time. The whole call therefore blocks for the length of the speech plus two
      // seconds.
      std::this_thread::sleep_for(100ms);
    }
    ::close(fd);
  }

  // Matches final transcripts only, passing over interim ones. The speaker is captured by value
  // because the returned function outlives the argument.
  static std::function<bool(const json&)> final_from(const std::string& speaker) {
    return [speaker](const json& m) {
      return m.value("type", "") == "transcript" && m.value("speaker", "") == speaker && m.value("is_final", false);
    };
  }

  fs::path dir_;
  fs::path wav_;
  std::unique_ptr<SpeechStandIn> stand_in_;
  std::unique_ptr<ServiceProcess> service_;
};

// Both sources get the same speech, so only the speaker label and the missing candidate transcript
// show that the two channels are kept apart.
TEST_F(EndToEnd, SpeechInTheMeetingAudioArrivesAsAnInterviewerTranscript) {
  auto ui = open_session(false);
  ASSERT_TRUE(streaming(*ui, "interviewer")) << "the interviewer stream never opened";
  play_into_speakers();
  feed_microphone();  // microphone transcription is off: this must not be transcribed
  auto final = ui->wait_for(final_from("interviewer"), 15s);
  ASSERT_TRUE(final) << "no interviewer transcript";
  EXPECT_EQ((*final)["text"], scripted_text);
  EXPECT_TRUE(ui->wait_for([](const json& m) { return m.value("type", "") == "endpoint"; }, 5s));
  // Absence can only be shown by waiting. The microphone feed has already finished by now,
  // including its two seconds of silence, so one more second is enough.
  EXPECT_FALSE(ui->wait_for(final_from("candidate"), 1s)) << "the microphone was transcribed while off";
  for (const auto& m : ui->received()) {
    if (m.value("type", "") == "stream_status") {
      // Goes through each status received since the socket opened, so a candidate stream that
      // opened only briefly is caught too.
      EXPECT_FALSE(m.value("candidate", false));
    }
  }
}

TEST_F(EndToEnd, QuietSpeechOverAQuietRoomIsStillTranscribed) {
  // Speech at -50 dBFS over a -70 dBFS noise floor: far below a fixed gate
  // for normal speech, well above this room's own noise.
  const fs::path quiet = dir_ / "quiet.wav";
  const fs::path noise = dir_ / "noise.wav";
  const fs::path mixed = dir_ / "mixed.wav";
  const fs::path quiet_speech = dir_ / "quiet-speech.wav";
  // The level is set before padding, because the added silence would lower the measured RMS and
  // the speech would then come out louder than -50 dBFS.
  set_level(wav_, quiet_speech, -50);
  // The 1.5 s in front become room noise alone once mixed, so the noise floor is heard before the
  // first word.
  auto padded = run({"/usr/bin/sox", quiet_speech.string(), quiet.string(), "pad", "1.5", "1"});
  ASSERT_TRUE(padded.status.success()) << padded.err;
  // The noise is made with the rate and length of the padded speech, since sox mixes only files of
  // equal rate. The output of soxi ends in a newline, which is cut off below before it is used as
  // an argument.
  auto rate = run({"/usr/bin/soxi", "-r", quiet.string()});
  auto length = run({"/usr/bin/soxi", "-D", quiet.string()});
  ASSERT_TRUE(rate.status.success() && length.status.success()) << rate.err << length.err;
  auto made = run({"/usr/bin/sox", "-n", "-r", rate.out.substr(0, rate.out.find('\n')), "-c", "1", "-b", "16",
                   noise.string(), "synth", length.out.substr(0, length.out.find('\n')), "whitenoise"});
  ASSERT_TRUE(made.status.success()) << made.err;
  set_level(noise, noise.string() + ".level.wav", -70);
  // Without explicit volumes sox scales each of the two inputs by one half when mixing, about 6 dB
  // down, and the levels set above would no longer hold.
  auto mixing =
      run({"/usr/bin/sox", "-m", "-v", "1", noise.string() + ".level.wav", "-v", "1", quiet.string(), mixed.string()});
  ASSERT_TRUE(mixing.status.success()) << mixing.err;

  // The speech stand-in hears quiet speech too, as the real service does.
  stand_in_ = std::make_unique<SpeechStandIn>(dir_ / "script.json",
                                              std::vector<std::string>{"HALCYRA_DEV_SPEECH_THRESHOLD=0.001"});
  auto ui = open_session(false);
  ASSERT_TRUE(streaming(*ui, "interviewer")) << "the interviewer stream never opened";
  play_into_speakers(mixed);
  auto final = ui->wait_for(final_from("interviewer"), 15s);
  ASSERT_TRUE(final) << "the quiet speech was not streamed";
  EXPECT_EQ((*final)["text"], scripted_text);
}

TEST_F(EndToEnd, AWatchOutsideASessionMovesTheMicLevelAndKeepsNothing) {
  // A UI socket and a speech grant, but no session: the watch alone starts the capture.
  auto ui = std::make_unique<UiClient>(service_->ws_port(), test_token);
  ui->send({{"action", "set_token"}, {"token", speech_key}, {"ws_url", stand_in_->url()}, {"expires_in_ms", 600000}});
  auto watched = http_request(service_->http_port(), "POST", "/levels/watch?token=" + test_token, R"({"seconds":20})");
  ASSERT_EQ(watched.status, 200) << watched.body;
  // Feeding blocks for the length of the clip, so it runs beside the polling; read afterwards, the
  // level could already have fallen back.
  std::thread speaker([this] { feed_microphone(); });
  double loudest = 0;
  // Polls for about ten seconds, within the 20 s of the watch, and stops at the first level above
  // 0.05.
  for (int i = 0; i < 100 && loudest <= 0.05; ++i) {
    auto levels = http_request(service_->http_port(), "GET", "/levels?token=" + test_token).json();
    if (levels.value("mic_active", false)) loudest = std::max(loudest, levels.value("mic", 0.0));
    std::this_thread::sleep_for(100ms);
  }
  // A std::thread destroyed while joinable ends the process, so no ASSERT, which returns early,
  // may stand between its start and this join.
  speaker.join();
  EXPECT_GT(loudest, 0.05) << "the mic level never moved";
  auto clips = http_request(service_->http_port(), "GET", "/audio?token=" + test_token).json();
  // A missing field reads as "" too, so both an absent and an empty clip pass.
  EXPECT_EQ(clips.value("mic_wav_b64", ""), "") << "a watch kept the microphone's audio";
  EXPECT_FALSE(ui->wait_for(final_from("candidate"), 1s)) << "a watch sent the microphone for transcription";
}

// The counterpart of the meeting audio test: nothing is played into the speakers, so the
// transcript can only come from the microphone.
TEST_F(EndToEnd, SpeechIntoTheMicrophoneArrivesAsACandidateTranscript) {
  auto ui = open_session(true);
  ASSERT_TRUE(streaming(*ui, "candidate")) << "the candidate stream never opened";
  feed_microphone();
  auto final = ui->wait_for(final_from("candidate"), 15s);
  ASSERT_TRUE(final) << "no candidate transcript";
  EXPECT_EQ((*final)["text"], scripted_text);
}

}  // namespace
}  // namespace audio_service::testing

namespace audio_service::testing {
namespace {

// Sends its own messages instead of using open_session, which would hand over the good key.
TEST_F(EndToEnd, AKeyTheSpeechServiceRefusesAsksTheUiForANewToken) {
  auto ui = std::make_unique<UiClient>(service_->ws_port(), test_token);
  ui->send({{"action", "start"}});
  ui->send({{"action", "set_token"},
            {"token", "not-a-key-it-knows"},
            {"ws_url", stand_in_->url()},
            {"expires_in_ms", 600000}});
  auto error = ui->wait_for(of_type("stt_error"), 15s);
  ASSERT_TRUE(error) << "the refusal did not reach the UI";
  EXPECT_NE((*error)["error"].get<std::string>().find("Soniox error 401"), std::string::npos) << (*error)["error"];
  EXPECT_TRUE(ui->wait_for(
      [](const json& m) {
        // The default for interviewer is true here, so a status that leaves the field out does not
        // match; the stream has to be reported as closed.
        return m.value("type", "") == "stream_status" && m.value("need_token", false) && !m.value("interviewer", true);
      },
      5s));
}

}  // namespace
}  // namespace audio_service::testing
