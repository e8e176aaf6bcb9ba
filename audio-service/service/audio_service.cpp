#include "service/audio_service.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/version.hpp>

#include "core/helper_output.h"
#include "core/pcm.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"

namespace audio_service {
namespace {

constexpr Ms tick_interval{50};
constexpr Ms keepalive_after{2500};
constexpr std::size_t max_waiting_samples = 3 * sample_rate;  // held while the speech session opens
constexpr std::size_t max_open_errors = 10;
// Words heard more than this before a clear belong to the cleared text (the
// UI drops transcripts stamped earlier than that too).
constexpr double stale_before_clear_s = 0.1;

constexpr const char* capture_log = "capture";
constexpr const char* speech_log = "speech";
constexpr const char* session_log = "session";

double epoch_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool helper_present(const std::filesystem::path& helper) {
  std::error_code ec;
  return !helper.empty() && std::filesystem::is_regular_file(helper, ec) && ::access(helper.c_str(), X_OK) == 0;
}

LinkFailure failure_for_code(int code) {
  if (code == 401) return LinkFailure::key;
  if (code == 402 || code == 403) return LinkFailure::forbidden;
  return LinkFailure::other;
}

bool is_marker(const SpeechToken& token) { return token.text == "<end>" || token.text == "<fin>"; }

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
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(boost::asio::ssl::verify_peer);
}

AudioService::~AudioService() { shutdown(); }

Ms AudioService::now() const {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
}

void AudioService::ui_log(const std::string& level, const std::string& message) {
  hub_.broadcast(out::stt_log(level, message));
}

void AudioService::start() {
  if (helper_present(config_.capture_helper)) {
    // The permission report tells the system check whether the microphone is allowed.
    permission_check_ = std::thread([this, helper = config_.capture_helper.string()] {
      common::best_effort(capture_log, "reading the helper's permission report", [&] {
        auto result = common::run_and_capture({helper, "status"}, "");
        auto report = nlohmann::json::parse(result.out);
        if (report.is_object() && report.contains("microphone") && report["microphone"].is_number_integer()) {
          const int permission = report["microphone"].get<int>();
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
  stopping_ = true;
  timer_.cancel();
  if (permission_check_.joinable()) permission_check_.join();
  for (Channel* channel : channels()) {
    end_speech(*channel, std::nullopt, "the service is stopping");
    stop_capture(*channel);
  }
}

void AudioService::schedule_tick() {
  if (stopping_) return;
  timer_.expires_after(tick_interval);
  timer_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping_) return;
    tick();
    schedule_tick();
  });
}

void AudioService::tick() {
  for (Channel* channel : channels()) {
    update_capture(*channel);
    update_speech(*channel);
    if (channel->client && channel->link.streaming() &&
        std::chrono::steady_clock::now() - channel->client->last_send() > keepalive_after) {
      channel->client->send_text(std::string(keepalive_json));
    }
  }
  publish_status(false);
  publish_levels(false);
}

// ---- capture ---------------------------------------------------------------

bool AudioService::capture_wanted(const Channel& channel) const {
  if (!session_active_ || stopping_ || config_.capture_helper.empty()) return false;
  return &channel == &system_ || mic_transcription_;
}

void AudioService::update_capture(Channel& channel) {
  const bool wanted = capture_wanted(channel);
  if (wanted && !channel.capture && now() >= channel.restart_at) start_capture(channel);
  if (!wanted && channel.capture) stop_capture(channel);
}

void AudioService::start_capture(Channel& channel) {
  const std::uint64_t run = ++channel.capture_run;
  channel.capture_ready = false;
  channel.last_line.clear();
  CaptureProcess::Callbacks callbacks;
  callbacks.on_samples = [this, &channel, run](std::vector<float> samples) {
    // Read as soon as written, so the last sample was heard about now.
    const double first_sample_at = epoch_seconds() - static_cast<double>(samples.size()) / sample_rate;
    boost::asio::post(io_, [this, &channel, run, first_sample_at, samples = std::move(samples)]() mutable {
      on_samples(channel, run, std::move(samples), first_sample_at);
    });
  };
  callbacks.on_line = [this, &channel, run](std::string line) {
    boost::asio::post(io_, [this, &channel, run, line = std::move(line)] { on_helper_line(channel, run, line); });
  };
  callbacks.on_exit = [this, &channel, run](common::ExitStatus status) {
    boost::asio::post(io_, [this, &channel, run, status] { on_helper_exit(channel, run, status); });
  };
  try {
    channel.capture = std::make_unique<CaptureProcess>(config_.capture_helper, channel.source, std::move(callbacks));
    common::log::info(capture_log, "started capture helper for " + channel.source);
  } catch (const std::exception& e) {
    capture_failed(channel, "Could not start the macOS helper: " + std::string(e.what()));
  }
}

void AudioService::capture_failed(Channel& channel, const std::string& message) {
  channel.start_error = message;
  record_open_error(channel, message);
  common::log::warning(capture_log, channel.source + ": " + message);
  channel.restart_at = now() + channel.restart_backoff.next();
}

void AudioService::stop_capture(Channel& channel) {
  if (!channel.capture) return;
  ++channel.capture_run;  // whatever the old run still posts is ignored
  auto capture = std::move(channel.capture);
  capture->stop();
  channel.capture_ready = false;
  channel.vad.reset();
  channel.gate.reset();
  channel.speaking = false;
  common::log::info(capture_log, "stopped capture helper for " + channel.source);
}

void AudioService::on_samples(Channel& channel, std::uint64_t run, std::vector<float> samples, double first_sample_at) {
  if (run != channel.capture_run) return;
  channel.clip.append(samples);
  for (const Block& block : channel.vad.push(samples, first_sample_at)) {
    const bool speaking = channel.vad.speaking();
    if (block.voice) channel.last_voice_at = epoch_seconds();
    if (speaking && !channel.speaking) hub_.broadcast(out::speech_start(channel.speaker, epoch_seconds()));
    channel.speaking = speaking;
    if (&channel == &system_ && block.voice) {
      ++system_voice_blocks_;
      if (mic_.speaking) ++both_voice_blocks_;
    }
    GatedAudio gated = channel.gate.push(block);
    if (!gated.samples.empty()) send_audio(channel, std::move(gated));
  }
}

void AudioService::on_helper_line(Channel& channel, std::uint64_t run, const std::string& line) {
  if (run != channel.capture_run) return;
  if (auto device = ready_device(line)) {
    channel.capture_ready = true;
    channel.device = *device;
    channel.start_error.clear();
    channel.restart_backoff.reset();
    common::log::info(capture_log, channel.source + " capture ready");
    ui_log("info", "Capturing " + channel.device);
    return;
  }
  if (!line.empty()) {
    channel.last_line = line;
    common::log::info(capture_log, channel.source + " helper: " + line);
  }
}

void AudioService::on_helper_exit(Channel& channel, std::uint64_t run, common::ExitStatus status) {
  if (run != channel.capture_run) return;
  auto finished = std::move(channel.capture);
  if (finished) finished->stop();  // joins the reader threads; the process is already reaped
  channel.capture_ready = false;
  channel.speaking = false;
  channel.vad.reset();
  channel.gate.reset();
  const std::string how = describe_exit(status.exited, status.code, status.signal);
  if (status.exited && status.code == helper_exit_interrupted) {
    // The device changed: open the new one straight away.
    common::log::info(capture_log, channel.source + " helper interrupted (" + how + "), restarting");
    ui_log("info", "Audio device changed; reopening " + channel.source + " capture");
    channel.restart_at = now();
    return;
  }
  const std::string message = channel.last_line.empty() ? "The capture helper ended (" + how + ")." : channel.last_line;
  common::log::warning(capture_log, channel.source + " helper ended (" + how + ")");
  ui_log("warn", "Capture of " + channel.source + " audio stopped: " + message);
  capture_failed(channel, message);
}

void AudioService::record_open_error(const Channel& channel, const std::string& message) {
  open_errors_.push_back(
      {channel.device.empty() ? channel.source : channel.device, channel.speaker, message, epoch_seconds()});
  if (open_errors_.size() > max_open_errors) open_errors_.erase(open_errors_.begin());
}

// ---- speech ----------------------------------------------------------------

void AudioService::update_speech(Channel& channel) {
  const bool wanted = channel.capture && !hub_.empty() && !stopping_;
  switch (channel.link.update(wanted, grants_, language_, now())) {
    case SpeechLink::Action::none:
      break;
    case SpeechLink::Action::disconnect:
      end_speech(channel, std::nullopt, wanted ? "the grant was withdrawn" : "no longer wanted");
      break;
    case SpeechLink::Action::connect:
      open_speech(channel);
      break;
    case SpeechLink::Action::reconnect:
      end_speech(channel, std::nullopt, "replaced by a fresh session");
      if (channel.link.update(wanted, grants_, language_, now()) == SpeechLink::Action::connect) open_speech(channel);
      break;
  }
}

void AudioService::open_speech(Channel& channel) {
  const Grant& grant = *grants_.grant();
  const std::string address = grant.ws_url.empty() ? config_.speech_ws_url : grant.ws_url;
  WsUrl url;
  try {
    url = parse_ws_url(address);
  } catch (const std::invalid_argument& e) {
    hub_.broadcast(out::stt_error(e.what()));
    channel.link.on_failure(LinkFailure::other, grants_, now());
    return;
  }
  const std::uint64_t run = ++channel.client_run;
  SpeechClient::Events events;
  events.on_open = [this, &channel, run] {
    if (run == channel.client_run) on_speech_open(channel);
  };
  events.on_text = [this, &channel, run](std::string text) { on_speech_text(channel, run, text); };
  events.on_closed = [this, &channel, run](LinkFailure failure, std::string detail) {
    on_speech_closed(channel, run, failure, detail);
  };
  channel.assembler.clear();
  channel.chunker.clear();
  channel.clock.reset();
  channel.client =
      connect_speech(io_, tls_, url, grant.token, speech_config_json(grant.token, language_), std::move(events));
  common::log::info(speech_log, channel.speaker + " speech session connecting to " + url.authority());
}

void AudioService::on_speech_open(Channel& channel) {
  channel.link.on_open(now());
  common::log::info(speech_log, channel.speaker + " speech session open");
  ui_log("info", "Streaming " + channel.speaker + " audio to the speech service");
  for (const GatedAudio& audio : channel.waiting_audio) stream(channel, audio);
  channel.waiting_audio.clear();
  channel.waiting_samples = 0;
  publish_status(false);
}

void AudioService::end_speech(Channel& channel, std::optional<LinkFailure> failure, const std::string& reason) {
  ++channel.client_run;  // whatever the old session still reports is ignored
  const bool had_session = channel.client != nullptr;
  if (had_session) {
    emit_final(channel);
    channel.client->close();
    channel.client.reset();
  }
  channel.waiting_audio.clear();
  channel.waiting_samples = 0;
  channel.chunker.clear();
  if (failure) {
    channel.link.on_failure(*failure, grants_, now());
  } else {
    channel.link.on_closed_by_us();
  }
  if (had_session || failure) common::log::info(speech_log, channel.speaker + " speech session ended: " + reason);
}

void AudioService::send_audio(Channel& channel, GatedAudio audio) {
  if (!channel.client) return;
  if (channel.link.streaming()) return stream(channel, audio);
  channel.waiting_samples += audio.samples.size();
  channel.waiting_audio.push_back(std::move(audio));
  while (channel.waiting_samples > max_waiting_samples && channel.waiting_audio.size() > 1) {
    channel.waiting_samples -= channel.waiting_audio.front().samples.size();
    channel.waiting_audio.pop_front();
  }
}

void AudioService::stream(Channel& channel, const GatedAudio& audio) {
  channel.clock.sent(audio.samples.size(), audio.captured_at);
  std::string bytes;
  append_s16le(bytes, audio.samples);
  channel.chunker.push(bytes);
  for (auto& frame : channel.chunker.take_frames()) {
    channel.client->send_audio(std::move(frame));
    ++channel.frames_sent;
  }
}

double AudioService::heard_at(const Channel& channel, std::optional<double> stream_ms) const {
  if (stream_ms) {
    if (auto at = channel.clock.captured_at(*stream_ms)) return *at;
  }
  return epoch_seconds();  // a service that gives no times: when we learnt of the words
}

void AudioService::emit_final(Channel& channel) {
  if (auto final = channel.assembler.flush()) {
    hub_.broadcast(
        out::transcript(channel.speaker, final->text, true, final->language, heard_at(channel, final->start_ms)));
  }
}

void AudioService::on_speech_text(Channel& channel, std::uint64_t run, const std::string& text) {
  if (run != channel.client_run) return;
  SpeechResponse response;
  try {
    response = parse_speech_response(text);
  } catch (const std::invalid_argument& e) {
    common::log::warning(speech_log, channel.speaker + " speech service: " + e.what());
    return;
  }
  if (auto* error = std::get_if<SpeechError>(&response)) {
    common::log::warning(speech_log, channel.speaker + " speech service error " + std::to_string(error->code));
    hub_.broadcast(out::stt_error(describe_speech_error(*error)));
    end_speech(channel, failure_for_code(error->code), "the speech service reported an error");
    publish_status(false);
    return;
  }
  auto& tokens = std::get<SpeechTokens>(response);
  // Words heard before the last clear belong to the text the user cleared.
  std::erase_if(tokens.tokens, [&](const SpeechToken& token) {
    return !is_marker(token) && token.start_ms && clear_epoch_ > 0 &&
           heard_at(channel, token.start_ms) < clear_epoch_ - stale_before_clear_s;
  });
  auto result = channel.assembler.push(tokens.tokens);
  for (const auto& update : result.updates) {
    hub_.broadcast(out::transcript(channel.speaker, update.text, update.is_final, update.language,
                                   heard_at(channel, update.start_ms)));
  }
  if (result.endpoint) {
    const double stamp = epoch_seconds();
    hub_.broadcast(out::endpoint(channel.speaker, stamp, channel.last_voice_at > 0 ? channel.last_voice_at : stamp));
  }
  if (tokens.finished) on_speech_closed(channel, run, LinkFailure::ended, "session finished");
}

void AudioService::on_speech_closed(Channel& channel, std::uint64_t run, LinkFailure failure,
                                    const std::string& detail) {
  if (run != channel.client_run) return;
  end_speech(channel, failure, detail);
  if (failure == LinkFailure::key) {
    hub_.broadcast(out::stt_error("Soniox refused the speech key; a new one is needed."));
  } else if (failure == LinkFailure::forbidden) {
    hub_.broadcast(out::stt_error("Soniox refused access for this account."));
  } else {
    ui_log("warn", "Speech stream for " + channel.speaker + " closed (" + detail + "); reconnecting");
  }
  publish_status(false);
}

// ---- UI socket -------------------------------------------------------------

void AudioService::on_ui_open(std::shared_ptr<UiSocket> socket) { hub_.open(std::move(socket)); }

void AudioService::on_ui_close(std::uint64_t id) { hub_.close(id); }

void AudioService::on_ui_message(const std::shared_ptr<UiSocket>& socket, const std::string& text) {
  hub_.dispatch(socket, text, *this);
}

void AudioService::apply_token(const ui::SetToken& message) {
  if (message.token.empty()) {
    grants_.withdraw();
    common::log::info(speech_log, "speech grant withdrawn");
    for (Channel* channel : channels()) {
      end_speech(*channel, std::nullopt, "the grant was withdrawn");
      channel->link = SpeechLink{};
    }
  } else {
    grants_.set(grant_from(message, now()));  // throws for an address we refuse
    common::log::info(speech_log, "speech grant received");
    for (Channel* channel : channels()) {
      // A session waiting out a refused key may try the new one at once.
      if (channel->link.phase() == SpeechLink::Phase::waiting) channel->link = SpeechLink{};
    }
  }
  for (Channel* channel : channels()) update_speech(*channel);
  publish_status(false);
}

StreamStatus AudioService::current_status() const { return last_status_.value_or(StreamStatus{}); }

void AudioService::publish_status(bool force) {
  StreamStatus status = stream_status({system_.capture && !hub_.empty(), system_.link.streaming()},
                                      {mic_.capture && !hub_.empty(), mic_.link.streaming()}, grants_, now());
  if (!force && last_status_ && *last_status_ == status) return;
  last_status_ = status;
  hub_.broadcast(out::stream_status(status));
}

void AudioService::publish_levels(bool force) {
  std::pair<bool, bool> speaking{system_.speaking, mic_.speaking};
  if (!force && last_speaking_ && *last_speaking_ == speaking) return;
  last_speaking_ = speaking;
  hub_.broadcast(out::levels(speaking.first, speaking.second));
}

// ---- HTTP ------------------------------------------------------------------

ServiceSnapshot AudioService::snapshot() const {
  auto channel_snapshot = [](const Channel& c) {
    return ChannelSnapshot{c.capture_ready, c.vad.level(), c.speaking,         c.device,
                           c.last_voice_at, c.start_error, c.link.streaming(), c.frames_sent};
  };
  ServiceSnapshot s;
  s.version = build_.version;
  s.build = build_.build;
  s.runtime = runtime_name();
  s.pid = static_cast<long>(::getpid());
  s.uptime_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  s.system = channel_snapshot(system_);
  s.mic = channel_snapshot(mic_);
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

nlohmann::json AudioService::audio_clips() {
  return {
      {"mic_wav_b64", base64_encode(mic_.clip.to_wav())},
      {"sys_wav_b64", base64_encode(system_.clip.to_wav())},
      {"mic_seconds", static_cast<double>(mic_.clip.size()) / sample_rate},
      {"sys_seconds", static_cast<double>(system_.clip.size()) / sample_rate},
  };
}

void AudioService::start_session() {
  if (!session_active_) {
    common::log::info(session_log, "session started");
    // One session's audio never reaches the next one's clips.
    for (Channel* channel : channels()) channel->clip.clear();
  }
  session_active_ = true;
  session_ever_started_ = true;
  for (Channel* channel : channels()) update_capture(*channel);
}

void AudioService::stop_session() {
  if (session_active_) common::log::info(session_log, "session stopped");
  session_active_ = false;
  for (Channel* channel : channels()) {
    end_speech(*channel, std::nullopt, "the session stopped");
    stop_capture(*channel);
    channel->clip.clear();
  }
  publish_status(false);
}

void AudioService::set_mic_transcription(bool enabled) {
  if (enabled != mic_transcription_) {
    common::log::info(session_log, std::string("microphone transcription ") + (enabled ? "on" : "off"));
  }
  mic_transcription_ = enabled;
  update_capture(mic_);
  if (!enabled) end_speech(mic_, std::nullopt, "microphone transcription is off");
  publish_status(false);
}

void AudioService::set_language(const std::string& language) { language_ = normalize_language(language); }

void AudioService::clear() {
  clear_epoch_ = epoch_seconds();
  for (Channel* channel : channels()) {
    channel->clip.clear();
    channel->assembler.clear();
  }
}

void AudioService::flush() {
  for (Channel* channel : channels()) {
    if (channel->client && channel->link.streaming()) {
      // Send what is still buffered, then ask for everything to be final.
      std::string rest = channel->chunker.take_rest();
      if (!rest.empty()) channel->client->send_audio(std::move(rest));
      channel->client->send_text(std::string(finalize_json));
    }
  }
}

void AudioService::reconnect() {
  common::log::info(capture_log, "reopening capture devices");
  for (Channel* channel : channels()) {
    const bool had = channel->capture != nullptr;
    stop_capture(*channel);
    channel->restart_backoff.reset();
    channel->restart_at = Ms(0);
    if (had || capture_wanted(*channel)) update_capture(*channel);
  }
}

}  // namespace audio_service
