/*
 * Runs two audio channels, "system" and "mic", from capture to the speech service, and reports
 * their state to the UI. A 50 ms tick compares what each channel should be doing with what it
 * does, starting or stopping its capture helper and updating its speech session. Captured samples
 * pass through the voice detector and the gate before they reach the speech session. Session,
 * language and token calls mostly change flags that the next tick acts on, and status is broadcast
 * when it differs from what was last sent. The flags are not locked, so calls belong on the
 * io_context thread.
 */
#include "service/audio_service.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/version.hpp>

#include "core/pcm.h"
#include "halcyra/common/base64.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"

namespace audio_service {
namespace {

// Also bounds, roughly, how late a change is noticed when its setter does not act on it directly,
// such as an expired level watch.
constexpr Ms tick_interval{50};
// The eleventh error pushes out the oldest.
constexpr std::size_t max_open_errors = 10;

constexpr const char* capture_log = "capture";
constexpr const char* speech_log = "speech";
constexpr const char* session_log = "session";

// Wall-clock time for timestamps that leave the service or are compared with audio times.
// Deadlines use now() instead, which does not jump when the system clock is set.
double epoch_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The error_code overload makes an unreadable path count as absent instead of throwing. The file
// must also be executable by this process.
bool helper_present(const std::filesystem::path& helper) {
  std::error_code ec;
  return !helper.empty() && std::filesystem::is_regular_file(helper, ec) && ::access(helper.c_str(), X_OK) == 0;
}

// BOOST_VERSION packs major * 100000 + minor * 100 + patch, so the divisions pick out major and
// minor and drop the patch level.
std::string runtime_name() {
  return std::string("native C++ service (Boost ") + std::to_string(BOOST_VERSION / 100000) + "." +
         std::to_string(BOOST_VERSION / 100 % 1000) + ")";
}

}  // namespace

AudioService::AudioService(boost::asio::io_context& io, Config config, BuildInfo build)
    : io_(io),
      config_(std::move(config)),
      build_(std::move(build)),
      tls_(boost::asio::ssl::context::tls_client),
      timer_(io),
      started_(std::chrono::steady_clock::now()),
      system_("interviewer", "system", VoiceSettings{config_.voice_threshold_db}),
      mic_("candidate", "mic", VoiceSettings{config_.voice_threshold_db}) {
  // Peer certificates are checked against the system's default authorities; without these paths,
  // verify_peer would have no roots to accept a server by.
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(boost::asio::ssl::verify_peer);
  // Done in the body, once all members exist, because the runners and sessions are handed io_,
  // tls_ and grants_. Their callbacks keep references to the channels, so the service must stay at
  // one address.
  for (Channel* channel : channels()) attach(*channel);
}

// Does nothing more if shutdown() was already called, as stopping_ is then set.
AudioService::~AudioService() { shutdown(); }

// Milliseconds on the steady clock. CaptureRunner measures its restart times on the same clock, so
// the values can be compared.
Ms AudioService::now() const {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
}

void AudioService::ui_log(const std::string& level, const std::string& message) {
  hub_.broadcast(out::stt_log(level, message));
}

void AudioService::start() {
  // The helper's status command blocks until it exits, so it runs on its own thread and not on the
  // io_context. With no usable helper the tick still runs, and the UI still gets its status.
  if (helper_present(config_.capture_helper)) {
    // The permission report tells the system check whether the microphone is allowed.
    permission_check_ = std::thread([this, helper = config_.capture_helper.string()] {
      common::best_effort(capture_log, "reading the helper's permission report", [&] {
        auto result = common::run_and_capture({helper, "status"}, "");
        auto report = nlohmann::json::parse(result.out);
        // The type is checked before get<int>(). A report of another shape leaves the permission
        // unset, which differs from any reported value.
        if (report.is_object() && report.contains("microphone") && report["microphone"].is_number_integer()) {
          const int permission = report["microphone"].get<int>();
          // The member belongs to the io_context thread, so the worker posts the value instead of
          // writing it.
          boost::asio::post(io_, [this, permission] { microphone_permission_ = permission; });
        }
      });
    });
  } else {
    common::log::warning(capture_log, config_.capture_helper.empty()
                                          ? "no capture helper configured (HALCYRA_MAC_CAPTURE_HELPER)"
                                          : "capture helper not found: " + config_.capture_helper.string());
  }
  schedule_tick();
}

void AudioService::shutdown() {
  if (stopping_) return;
  // Set first: capture_wanted() and speech_wanted() turn false, so nothing set off by the calls
  // below can start a helper or a session again.
  stopping_ = true;
  timer_.cancel();
  // Waits for the status command to finish. Destroying a std::thread that is still joinable would
  // terminate the process.
  if (permission_check_.joinable()) permission_check_.join();
  for (Channel* channel : channels()) {
    channel->speech->end("the service is stopping");
    channel->capture->stop();
  }
}

void AudioService::schedule_tick() {
  if (stopping_) return;
  timer_.expires_after(tick_interval);
  timer_.async_wait([this](boost::system::error_code ec) {
    // Cancelling gives an error here, but a wait that had already expired arrives without one,
    // hence the second check. The next wait is set after tick() returns, so ticks never overlap.
    if (ec || stopping_) return;
    tick();
    schedule_tick();
  });
}

void AudioService::tick() {
  for (Channel* channel : channels()) {
    // Capture goes before speech because speech_wanted() asks whether the helper is running; a
    // helper started here can get its speech session in the same tick.
    update_capture(*channel);
    update_speech(*channel);
    channel->speech->keep_alive();
  }
  publish_status(false);
  publish_levels(false);
}

// ---- channels --------------------------------------------------------------

void AudioService::attach(Channel& channel) {
  CaptureRunner::Events capture;
  capture.on_samples = [this, &channel](std::vector<float> samples, double first_sample_at) {
    on_samples(channel, std::move(samples), first_sample_at);
  };
  capture.on_ready = [this](const std::string& device) { ui_log("info", "Capturing " + device); };
  capture.on_failed = [this, &channel](const std::string& message) {
    record_open_error(channel, message);
    ui_log("warn", "Capture of " + channel.source + " audio stopped: " + message);
  };
  capture.on_notice = [this](const std::string& notice) { ui_log("info", notice); };
  capture.on_stopped = [this, &channel] { on_capture_stopped(channel); };
  channel.capture = std::make_unique<CaptureRunner>(io_, config_.capture_helper, channel.source, std::move(capture));

  SpeechSession::Events speech;
  speech.broadcast = [this](const std::string& message) { hub_.broadcast(message); };
  speech.ui_log = [this](const std::string& level, const std::string& message) { ui_log(level, message); };
  speech.status_changed = [this] { publish_status(false); };
  // Passed as a function so that the session reads the current value, which on_samples() keeps
  // moving.
  speech.last_voice_at = [&channel] { return channel.last_voice_at; };
  channel.speech =
      std::make_unique<SpeechSession>(io_, tls_, channel.speaker, config_.speech_ws_url, grants_, std::move(speech));
}

// In a session, system audio is wanted throughout and the microphone just while its transcription
// is on. Outside one, both are wanted until the level watch expires; its initial 0 means no watch.
bool AudioService::capture_wanted(const Channel& channel) const {
  if (stopping_ || config_.capture_helper.empty()) return false;
  if (session_active_) return &channel == &system_ || mic_transcription_;
  return now() < level_watch_until_;
}

// Only a session's audio goes to the speech service; a level watch's never does.
bool AudioService::speech_wanted(const Channel& channel) const {
  // Needs a running helper and at least one connected UI to receive the text. Turning microphone
  // transcription off stops that helper, so this turns false for the microphone as well.
  return session_active_ && channel.capture->running() && !hub_.empty() && !stopping_;
}

void AudioService::update_capture(Channel& channel) { channel.capture->update(capture_wanted(channel), now()); }

void AudioService::update_speech(Channel& channel) { channel.speech->update(speech_wanted(channel), language_, now()); }

void AudioService::on_capture_stopped(Channel& channel) {
  // The next run's audio does not continue this one, so detector and gate start afresh. With
  // speaking false, the next voice counts as a new start. The clip and last_voice_at are kept.
  channel.vad.reset();
  channel.gate.reset();
  channel.speaking = false;
}

void AudioService::on_samples(Channel& channel, std::vector<float> samples, double first_sample_at) {
  if (!session_active_) {
    // A level watch: the meter's level, and nothing kept or sent.
    channel.vad.push(samples, first_sample_at);
    return;
  }
  // The clip takes the samples as captured, silence included; the gate below affects just what is
  // sent.
  channel.clip.append(samples);
  for (const Block& block : channel.vad.push(samples, first_sample_at)) {
    const bool speaking = channel.vad.speaking();
    if (block.voice) channel.last_voice_at = epoch_seconds();
    // Announced on the change from silent to speaking, not for each block: silent, speaking,
    // speaking, silent, speaking gives two messages.
    if (speaking && !channel.speaking) hub_.broadcast(out::speech_start(channel.speaker, epoch_seconds()));
    channel.speaking = speaking;
    // Counts how often the microphone speaks over system voice: 100 and 30 mean it was speaking
    // during 30 of 100 such blocks. mic_.speaking is the state after the microphone's latest
    // block, so the match is approximate. The counts run on across sessions.
    if (&channel == &system_ && block.voice) {
      ++system_voice_blocks_;
      if (mic_.speaking) ++both_voice_blocks_;
    }
    GatedAudio gated = channel.gate.push(block);
    // The gate can hold a block back by returning no samples, and then nothing is sent.
    if (!gated.samples.empty()) channel.speech->send(std::move(gated));
  }
}

void AudioService::record_open_error(const Channel& channel, const std::string& message) {
  // The device name comes from the helper's ready line, so a failure before the first one is filed
  // under the source, such as "mic".
  const std::string& device = channel.capture->device();
  open_errors_.push_back({device.empty() ? channel.source : device, channel.speaker, message, epoch_seconds()});
  if (open_errors_.size() > max_open_errors) open_errors_.erase(open_errors_.begin());
}

// ---- UI socket -------------------------------------------------------------

void AudioService::on_ui_open(std::shared_ptr<UiSocket> socket) { hub_.open(std::move(socket)); }

void AudioService::on_ui_close(std::uint64_t id) { hub_.close(id); }

void AudioService::on_ui_message(const std::shared_ptr<UiSocket>& socket, const std::string& text) {
  // The service passes itself as the UiActions, so a message comes back as a call to one of its
  // own methods, such as apply_token().
  hub_.dispatch(socket, text, *this);
}

void AudioService::apply_token(const ui::SetToken& message) {
  // An empty token withdraws the grant and ends both speech sessions. If set() throws, neither
  // link is restarted and no status is published.
  if (message.token.empty()) {
    grants_.withdraw();
    common::log::info(speech_log, "speech grant withdrawn");
    for (Channel* channel : channels()) {
      channel->speech->end("the grant was withdrawn");
      channel->speech->restart_link(false);
    }
  } else {
    grants_.set(grant_from(message, now()));  // throws for an address we refuse
    common::log::info(speech_log, "speech grant received");
    // A session waiting out a refused key may try the new one at once.
    for (Channel* channel : channels()) channel->speech->restart_link(true);
  }
  // Acts on the new grant now instead of at the next tick, so the status below already reflects
  // it.
  for (Channel* channel : channels()) update_speech(*channel);
  publish_status(false);
}

// The status last broadcast, not a fresh one; a default value before the first broadcast.
StreamStatus AudioService::current_status() const { return last_status_.value_or(StreamStatus{}); }

void AudioService::publish_status(bool force) {
  StreamStatus status = stream_status({speech_wanted(system_), system_.speech->streaming()},
                                      {speech_wanted(mic_), mic_.speech->streaming()}, grants_, now());
  // The tick and the sessions call this often, so an unchanged status is dropped unless force is
  // set. The first call always sends, because nothing is stored yet.
  if (!force && last_status_ && *last_status_ == status) return;
  last_status_ = status;
  hub_.broadcast(out::stream_status(status));
}

void AudioService::publish_levels(bool force) {
  std::pair<bool, bool> speaking{system_.speaking, mic_.speaking};
  // Sends the two speaking flags, not loudness, so a steady state costs no messages. A change that
  // reverts between two ticks goes unreported.
  if (!force && last_speaking_ && *last_speaking_ == speaking) return;
  last_speaking_ = speaking;
  hub_.broadcast(out::levels(speaking.first, speaking.second));
}

// ---- HTTP ------------------------------------------------------------------

ServiceSnapshot AudioService::snapshot() const {
  auto channel_snapshot = [](const Channel& c) {
    // Filled by position, so the order here must match the fields of ChannelSnapshot.
    return ChannelSnapshot{c.capture->ready(),    c.vad.level(),          c.speaking,
                           c.capture->device(),   c.last_voice_at,        c.capture->start_error(),
                           c.speech->streaming(), c.speech->frames_sent()};
  };
  ServiceSnapshot s;
  s.version = build_.version;
  s.build = build_.build;
  s.runtime = runtime_name();
  s.pid = static_cast<long>(::getpid());
  s.uptime_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  s.system = channel_snapshot(system_);
  s.mic = channel_snapshot(mic_);
  // Looked up on disk for each snapshot, so a helper installed after start shows up.
  s.helper_present = helper_present(config_.capture_helper);
  s.session_active = session_active_;
  s.session_ever_started = session_ever_started_;
  s.mic_transcription = mic_transcription_;
  s.language = language_;
  s.grant_held = grants_.held();
  s.ui_sockets = hub_.size();
  s.microphone_permission = microphone_permission_;
  s.open_errors = open_errors_;
  s.system_voice_blocks = system_voice_blocks_;
  s.both_voice_blocks = both_voice_blocks_;
  return s;
}

nlohmann::json AudioService::levels() { return levels_report(snapshot()); }

nlohmann::json AudioService::diagnostics() { return diagnostics_report(snapshot()); }

// Clips fill during a session and are emptied when it stops, so outside one both are empty. The
// cast keeps fractions: 1.5 * sample_rate samples give 1.5 seconds, not 1.
nlohmann::json AudioService::audio_clips() {
  return {
      {"mic_wav_b64", common::base64_encode(mic_.clip.to_wav())},
      {"sys_wav_b64", common::base64_encode(system_.clip.to_wav())},
      {"mic_seconds", static_cast<double>(mic_.clip.size()) / sample_rate},
      {"sys_seconds", static_cast<double>(system_.clip.size()) / sample_rate},
  };
}

void AudioService::start_session() {
  // A repeated start keeps the clips of the session already running. Helpers left running by a
  // level watch carry on, except the microphone's when its transcription is off.
  if (!session_active_) {
    common::log::info(session_log, "session started");
    // One session's audio never reaches the next one's clips.
    for (Channel* channel : channels()) channel->clip.clear();
  }
  session_active_ = true;
  session_ever_started_ = true;
  for (Channel* channel : channels()) update_capture(*channel);
}

void AudioService::watch_levels(int seconds) {
  // Replaces the deadline and does not add to it: 10 seconds asked at 100 ends at 110, and 5 more
  // asked at 102 moves the end to 107.
  level_watch_until_ = now() + std::chrono::seconds(seconds);
  for (Channel* channel : channels()) update_capture(*channel);
}

void AudioService::stop_session() {
  if (session_active_) common::log::info(session_log, "session stopped");
  // Cleared before the helpers stop, so no samples can be added to a clip or sent. The clips are
  // emptied last, after capture has ended.
  session_active_ = false;
  for (Channel* channel : channels()) {
    channel->speech->end("the session stopped");
    channel->capture->stop();
    channel->clip.clear();
  }
  publish_status(false);
}

void AudioService::set_mic_transcription(bool enabled) {
  if (enabled != mic_transcription_) {
    common::log::info(session_log, std::string("microphone transcription ") + (enabled ? "on" : "off"));
  }
  // Stored before update_capture(), which reads it. Outside a session it is just remembered, since
  // a level watch captures the microphone either way.
  mic_transcription_ = enabled;
  update_capture(mic_);
  if (!enabled) mic_.speech->end("microphone transcription is off");
  publish_status(false);
}

// Takes effect when the next tick hands language_ to the speech sessions.
void AudioService::set_language(const std::string& language) { language_ = normalize_language(language); }

void AudioService::clear() {
  // Read once so that both channels are cleared as of the same moment.
  const double cleared_at = epoch_seconds();
  for (Channel* channel : channels()) {
    channel->clip.clear();
    channel->speech->clear(cleared_at);
  }
}

void AudioService::flush() {
  for (Channel* channel : channels()) channel->speech->flush();
}

void AudioService::reconnect() {
  common::log::info(capture_log, "reopening capture devices");
  // Reopening skips any back-off still running. A channel that is neither running nor wanted stays
  // off.
  for (Channel* channel : channels()) channel->capture->reopen(capture_wanted(*channel), now());
}

}  // namespace audio_service
