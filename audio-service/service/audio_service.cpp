#include "service/audio_service.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/version.hpp>

#include "core/helper_output.h"
#include "core/pcm.h"
#include "core/ready_record.h"

namespace audio_service {
namespace {

constexpr Ms tick_interval{50};
constexpr Ms keepalive_after{2500};
constexpr std::size_t max_waiting_audio = 3 * 16000 * 2;  // 3 s while the speech session opens
constexpr std::size_t max_open_errors = 10;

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

std::string privacy_value(std::optional<int> permission) {
  if (!permission) return "";
  if (*permission == 3) return "allow";
  if (*permission == 1 || *permission == 2) return "deny";
  return "";
}

}  // namespace

AudioService::AudioService(boost::asio::io_context& io, Config config, BuildInfo build)
    : io_(io),
      config_(std::move(config)),
      build_(std::move(build)),
      tls_(boost::asio::ssl::context::tls_client),
      timer_(io),
      started_(std::chrono::steady_clock::now()) {
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(boost::asio::ssl::verify_peer);
}

AudioService::~AudioService() { shutdown(); }

Ms AudioService::now() const {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
}

void AudioService::log(const std::string& message) const {
  // Standard error goes to the shell's service log. Never tokens or transcript text.
  std::cerr << "[audio-service] " << message << std::endl;
}

void AudioService::ui_log(const std::string& level, const std::string& message) {
  broadcast(out::stt_log(level, message));
}

void AudioService::start() {
  if (helper_present(config_.capture_helper)) {
    // The permission report tells the system check whether the microphone is allowed.
    permission_check_ = std::thread([this, helper = config_.capture_helper.string()] {
      try {
        auto result = common::run_and_capture({helper, "status"}, "");
        auto report = nlohmann::json::parse(result.out, nullptr, false);
        if (report.is_object() && report.contains("microphone") && report["microphone"].is_number_integer()) {
          const int permission = report["microphone"].get<int>();
          boost::asio::post(io_, [this, permission] { microphone_permission_ = permission; });
        }
      } catch (const std::exception&) {
        // No report: the check shows the permission as unknown.
      }
    });
  } else {
    log(config_.capture_helper.empty() ? "no capture helper configured (HALCYRA_MAC_CAPTURE_HELPER)"
                                       : "capture helper not found: " + config_.capture_helper.string());
  }
  schedule_tick();
}

void AudioService::shutdown() {
  if (stopping_) return;
  stopping_ = true;
  timer_.cancel();
  if (permission_check_.joinable()) permission_check_.join();
  for (Channel* channel : {&system_, &mic_}) {
    close_speech(*channel);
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
  for (Channel* channel : {&system_, &mic_}) {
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
    boost::asio::post(io_, [this, &channel, run, samples = std::move(samples)]() mutable {
      on_samples(channel, run, std::move(samples));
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
    log("started capture helper for " + channel.source);
  } catch (const std::exception& e) {
    channel.start_error = "Could not start the macOS helper: " + std::string(e.what());
    record_open_error(channel, channel.start_error);
    log(channel.start_error);
    channel.restart_at = now() + Ms(std::min(30000, 1000 << std::min(channel.restart_failures, 5)));
    ++channel.restart_failures;
  }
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
  log("stopped capture helper for " + channel.source);
}

void AudioService::on_samples(Channel& channel, std::uint64_t run, std::vector<float> samples) {
  if (run != channel.capture_run) return;
  channel.clip.append(samples);
  for (const Block& block : channel.vad.push(samples)) {
    const bool speaking = channel.vad.speaking();
    if (block.voice) channel.last_voice_at = epoch_seconds();
    if (speaking && !channel.speaking) broadcast(out::speech_start(channel.speaker, epoch_seconds()));
    channel.speaking = speaking;
    if (&channel == &system_ && block.voice) {
      ++system_voice_blocks_;
      if (mic_.speaking) ++both_voice_blocks_;
    }
    std::vector<float> gated = channel.gate.push(block);
    if (!gated.empty()) send_audio(channel, gated);
  }
}

void AudioService::on_helper_line(Channel& channel, std::uint64_t run, const std::string& line) {
  if (run != channel.capture_run) return;
  if (auto device = ready_device(line)) {
    channel.capture_ready = true;
    channel.device = *device;
    channel.start_error.clear();
    channel.restart_failures = 0;
    log(channel.source + " capture ready");
    ui_log("info", "Capturing " + channel.device);
    return;
  }
  if (!line.empty()) {
    channel.last_line = line;
    log(channel.source + " helper: " + line);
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
    log(channel.source + " helper interrupted (" + how + "), restarting");
    ui_log("info", "Audio device changed; reopening " + channel.source + " capture");
    channel.restart_at = now();
    return;
  }
  std::string message = channel.last_line.empty() ? "The capture helper ended (" + how + ")." : channel.last_line;
  channel.start_error = message;
  record_open_error(channel, message);
  log(channel.source + " helper ended (" + how + ")");
  ui_log("warn", "Capture of " + channel.source + " audio stopped: " + message);
  channel.restart_at = now() + Ms(std::min(30000, 500 << std::min(channel.restart_failures, 6)));
  ++channel.restart_failures;
}

void AudioService::record_open_error(const Channel& channel, const std::string& message) {
  open_errors_.push_back({{"device", channel.device.empty() ? channel.source : channel.device},
                          {"channel", channel.speaker},
                          {"message", message},
                          {"time", epoch_seconds()}});
  while (open_errors_.size() > max_open_errors) open_errors_.pop_front();
}

// ---- speech ----------------------------------------------------------------

void AudioService::update_speech(Channel& channel) {
  const bool wanted = channel.capture && !sockets_.empty() && !stopping_;
  const SpeechLink::Action action = channel.link.update(wanted, grants_, language_, now());
  switch (action) {
    case SpeechLink::Action::none:
      break;
    case SpeechLink::Action::disconnect:
      close_speech(channel);
      break;
    case SpeechLink::Action::connect:
      open_speech(channel);
      break;
    case SpeechLink::Action::reconnect:
      close_speech(channel);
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
    broadcast(out::stt_error(e.what()));
    channel.link.on_failure(LinkFailure::other, grants_, now());
    return;
  }
  const std::uint64_t run = ++channel.client_run;
  SpeechClient::Events events;
  events.on_open = [this, &channel, run] {
    if (run != channel.client_run) return;
    channel.link.on_open(now());
    log(channel.speaker + " speech session open");
    ui_log("info", "Streaming " + channel.speaker + " audio to the speech service");
    if (!channel.waiting_audio.empty()) {
      channel.chunker.push(channel.waiting_audio);
      channel.waiting_audio.clear();
      for (auto& frame : channel.chunker.take_frames()) {
        channel.client->send_audio(std::move(frame));
        ++channel.frames_sent;
      }
    }
    publish_status(false);
  };
  events.on_text = [this, &channel, run](std::string text) { on_speech_text(channel, run, text); };
  events.on_closed = [this, &channel, run](LinkFailure failure, std::string detail) {
    on_speech_closed(channel, run, failure, detail);
  };
  channel.assembler.clear();
  channel.chunker.clear();
  channel.client =
      connect_speech(io_, tls_, url, grant.token, speech_config_json(grant.token, language_), std::move(events));
  log(channel.speaker + " speech session connecting to " + url.host + ":" + url.port);
}

void AudioService::close_speech(Channel& channel) {
  ++channel.client_run;
  if (channel.client) {
    emit_final(channel);
    channel.client->close();
    channel.client.reset();
  }
  channel.link.on_closed_by_us();
  channel.waiting_audio.clear();
  channel.chunker.clear();
}

void AudioService::send_audio(Channel& channel, std::span<const float> samples) {
  if (!channel.client) return;
  if (!channel.link.streaming()) {
    append_s16le(channel.waiting_audio, samples);
    if (channel.waiting_audio.size() > max_waiting_audio) {
      channel.waiting_audio.erase(0, channel.waiting_audio.size() - max_waiting_audio);
    }
    return;
  }
  std::string bytes;
  append_s16le(bytes, samples);
  channel.chunker.push(bytes);
  for (auto& frame : channel.chunker.take_frames()) {
    channel.client->send_audio(std::move(frame));
    ++channel.frames_sent;
  }
}

void AudioService::emit_final(Channel& channel) {
  if (auto final = channel.assembler.flush()) {
    broadcast(out::transcript(channel.speaker, final->text, true, final->language, epoch_seconds()));
  }
}

void AudioService::on_speech_text(Channel& channel, std::uint64_t run, const std::string& text) {
  if (run != channel.client_run) return;
  SpeechResponse response;
  try {
    response = parse_speech_response(text);
  } catch (const std::invalid_argument& e) {
    log(channel.speaker + " speech service: " + e.what());
    return;
  }
  if (auto* error = std::get_if<SpeechError>(&response)) {
    log(channel.speaker + " speech service error " + std::to_string(error->code));
    broadcast(out::stt_error(describe_speech_error(*error)));
    const LinkFailure failure = failure_for_code(error->code);
    emit_final(channel);
    channel.client->close();
    channel.client.reset();
    ++channel.client_run;
    channel.link.on_failure(failure, grants_, now());
    publish_status(false);
    return;
  }
  const auto& tokens = std::get<SpeechTokens>(response);
  auto result = channel.assembler.push(tokens.tokens);
  const double stamp = epoch_seconds();
  for (const auto& update : result.updates) {
    broadcast(out::transcript(channel.speaker, update.text, update.is_final, update.language, stamp));
  }
  if (result.endpoint) {
    broadcast(out::endpoint(channel.speaker, stamp, channel.last_voice_at > 0 ? channel.last_voice_at : stamp));
  }
  if (tokens.finished) on_speech_closed(channel, run, LinkFailure::ended, "session finished");
}

void AudioService::on_speech_closed(Channel& channel, std::uint64_t run, LinkFailure failure,
                                    const std::string& detail) {
  if (run != channel.client_run) return;
  emit_final(channel);
  if (channel.client) channel.client->close();
  channel.client.reset();
  ++channel.client_run;
  channel.waiting_audio.clear();
  channel.link.on_failure(failure, grants_, now());
  log(channel.speaker + " speech session closed: " + detail);
  if (failure == LinkFailure::key) {
    broadcast(out::stt_error("Soniox refused the speech key; a new one is needed."));
  } else if (failure == LinkFailure::forbidden) {
    broadcast(out::stt_error("Soniox refused access for this account."));
  } else {
    ui_log("warn", "Speech stream for " + channel.speaker + " closed (" + detail + "); reconnecting");
  }
  publish_status(false);
}

// ---- UI socket -------------------------------------------------------------

void AudioService::on_ui_open(std::shared_ptr<UiSocket> socket) {
  sockets_[socket->id()] = socket;
  log("UI connected (" + std::to_string(sockets_.size()) + " open)");
}

void AudioService::on_ui_close(std::uint64_t id) {
  sockets_.erase(id);
  log("UI disconnected (" + std::to_string(sockets_.size()) + " open)");
}

void AudioService::on_ui_message(const std::shared_ptr<UiSocket>& socket, const std::string& text) {
  try {
    handle_action(socket, text);
  } catch (const std::invalid_argument& e) {
    // A bad message is answered; the socket stays up.
    socket->send(out::error(e.what()));
  } catch (const std::exception& e) {
    log(std::string("could not handle a UI message: ") + e.what());
    socket->send(out::error(std::string("The audio service could not handle that message: ") + e.what()));
  }
}

void AudioService::handle_action(const std::shared_ptr<UiSocket>& socket, const std::string& text) {
  ui::Action action = parse_ui_action(text);
  std::visit(
      [&](auto& message) {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, ui::Start>) {
          start_session();
          socket->send(out::stream_status(last_status_.value_or(StreamStatus{})));
          publish_status(true);
        } else if constexpr (std::is_same_v<T, ui::Ping>) {
          socket->send(out::pong());
        } else if constexpr (std::is_same_v<T, ui::Clear>) {
          clear();
          broadcast(out::clear(), socket->id());
        } else if constexpr (std::is_same_v<T, ui::Flush>) {
          flush();
        } else if constexpr (std::is_same_v<T, ui::SetKeys>) {
          if (message.language) set_language(*message.language);
          if (message.mic_transcription) set_mic_transcription(*message.mic_transcription);
        } else if constexpr (std::is_same_v<T, ui::MicTranscription>) {
          set_mic_transcription(message.enabled);
        } else if constexpr (std::is_same_v<T, ui::SetLanguage>) {
          set_language(message.language);
        } else if constexpr (std::is_same_v<T, ui::SetToken>) {
          apply_token(message);
        }
      },
      action);
}

void AudioService::apply_token(const ui::SetToken& message) {
  if (message.token.empty()) {
    grants_.withdraw();
    log("speech grant withdrawn");
    for (Channel* channel : {&system_, &mic_}) {
      close_speech(*channel);
      channel->link = SpeechLink{};
    }
  } else {
    grants_.set(grant_from(message, now()));  // throws for an address we refuse
    log("speech grant received");
    for (Channel* channel : {&system_, &mic_}) {
      // A session waiting out a refused key may try the new one at once.
      if (channel->link.phase() == SpeechLink::Phase::waiting) channel->link = SpeechLink{};
    }
  }
  for (Channel* channel : {&system_, &mic_}) update_speech(*channel);
  publish_status(false);
}

void AudioService::publish_status(bool force) {
  StreamStatus status = stream_status({system_.capture && !sockets_.empty(), system_.link.streaming()},
                                      {mic_.capture && !sockets_.empty(), mic_.link.streaming()}, grants_, now());
  if (!force && last_status_ && *last_status_ == status) return;
  last_status_ = status;
  broadcast(out::stream_status(status));
}

void AudioService::publish_levels(bool force) {
  std::pair<bool, bool> speaking{system_.speaking, mic_.speaking};
  if (!force && last_speaking_ && *last_speaking_ == speaking) return;
  last_speaking_ = speaking;
  broadcast(out::levels(speaking.first, speaking.second));
}

void AudioService::broadcast(const std::string& message, std::uint64_t except) {
  for (auto& [id, socket] : sockets_) {
    if (id != except) socket->send(message);
  }
}

// ---- HTTP ------------------------------------------------------------------

nlohmann::json AudioService::levels() {
  const bool mic_active = mic_.capture_ready;
  const bool sys_active = system_.capture_ready;
  return {
      {"mic", mic_active ? mic_.vad.level() : 0.0},
      {"sys", sys_active ? system_.vad.level() : 0.0},
      {"mic_active", mic_active},
      {"sys_active", sys_active},
      {"mic_device", mic_.device},
      {"sys_device", system_.device},
      {"mic_speaking", mic_active && mic_.speaking},
      {"sys_speaking", sys_active && system_.speaking},
      {"last_voice_at", std::max(mic_.last_voice_at, system_.last_voice_at)},
  };
}

nlohmann::json AudioService::audio_clips() {
  return {
      {"mic_wav_b64", base64_encode(mic_.clip.to_wav())},
      {"sys_wav_b64", base64_encode(system_.clip.to_wav())},
      {"mic_seconds", static_cast<double>(mic_.clip.size()) / sample_rate},
      {"sys_seconds", static_cast<double>(system_.clip.size()) / sample_rate},
  };
}

nlohmann::json AudioService::diagnostics() {
  const bool helper = helper_present(config_.capture_helper);
  nlohmann::json devices = nlohmann::json::array();
  nlohmann::json inputs = nlohmann::json::array();
  if (!system_.device.empty()) {
    devices.push_back({{"name", system_.device}, {"kind", "output"}, {"active", system_.capture_ready}});
  }
  if (!mic_.device.empty()) {
    devices.push_back({{"name", mic_.device}, {"kind", "input"}, {"active", mic_.capture_ready}});
    inputs.push_back(mic_.device);
  }
  std::string start_error = system_.start_error;
  if (!helper && session_ever_started_) start_error = "The macOS capture helper is missing. Reinstall HalcyraAI.";
  // Both channels hearing voice most of the time the meeting speaks means the
  // microphone picks up the speakers.
  std::string bleed = "unknown";
  if (system_voice_blocks_ >= 250) bleed = both_voice_blocks_ * 10 >= system_voice_blocks_ * 6 ? "high" : "low";

  nlohmann::json audio = {
      {"backend", session_ever_started_ ? "halcyra-capture" : "not started"},
      {"start_error", start_error},
      {"loopback_supported", helper},
      {"loopback_count", system_.capture_ready ? 1 : 0},
      {"devices", devices},
      {"mic", mic_.device.empty() ? nlohmann::json(nullptr) : nlohmann::json{{"name", mic_.device}}},
      {"inputs", inputs},
      {"open_errors", nlohmann::json(open_errors_)},
      {"bleed_risk", bleed},
      {"active_interviewer_device", system_.device},
      {"default_output", system_.device},
      {"sys_device", system_.device},
  };
  const std::string privacy = privacy_value(microphone_permission_);
  return {
      {"version", build_.version},
      {"protocol", protocol_level},
      {"build", build_.build},
      // The product's platform name; the host it actually runs on is beside it.
      {"platform", "darwin"},
      {"host_platform", "linux"},
      {"frozen", true},
      {"runtime", std::string("native C++ service (Boost ") + std::to_string(BOOST_VERSION / 100000) + "." +
                      std::to_string(BOOST_VERSION / 100 % 1000) + ")"},
      {"pid", static_cast<long>(::getpid())},
      {"uptime_s", std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()},
      {"session_active", session_active_},
      {"mic_transcription", mic_transcription_},
      {"language", language_},
      {"audio", audio},
      {"mic_privacy", {{"global", privacy}, {"user", privacy}, {"desktop_apps", ""}}},
      {"speech",
       {{"interviewer", system_.link.streaming()},
        {"candidate", mic_.link.streaming()},
        {"interviewer_frames_sent", system_.frames_sent},
        {"candidate_frames_sent", mic_.frames_sent},
        {"grant_held", grants_.held()},
        {"ui_sockets", sockets_.size()}}},
  };
}

void AudioService::start_session() {
  if (!session_active_) log("session started");
  session_active_ = true;
  session_ever_started_ = true;
  for (Channel* channel : {&system_, &mic_}) update_capture(*channel);
}

void AudioService::stop_session() {
  if (session_active_) log("session stopped");
  session_active_ = false;
  for (Channel* channel : {&system_, &mic_}) {
    close_speech(*channel);
    stop_capture(*channel);
  }
  publish_status(false);
}

void AudioService::set_mic_transcription(bool enabled) {
  if (enabled != mic_transcription_) log(std::string("microphone transcription ") + (enabled ? "on" : "off"));
  mic_transcription_ = enabled;
  update_capture(mic_);
  if (!enabled) close_speech(mic_);
  publish_status(false);
}

void AudioService::set_language(const std::string& language) { language_ = normalize_language(language); }

void AudioService::clear() {
  for (Channel* channel : {&system_, &mic_}) {
    channel->clip.clear();
    channel->assembler.clear();
  }
}

void AudioService::flush() {
  for (Channel* channel : {&system_, &mic_}) {
    if (channel->client && channel->link.streaming()) {
      // Send what is still buffered, then ask for everything to be final.
      std::string rest = channel->chunker.take_rest();
      if (!rest.empty()) channel->client->send_audio(std::move(rest));
      channel->client->send_text(std::string(finalize_json));
    }
  }
}

void AudioService::reconnect() {
  log("reopening capture devices");
  for (Channel* channel : {&system_, &mic_}) {
    const bool had = channel->capture != nullptr;
    stop_capture(*channel);
    channel->restart_failures = 0;
    channel->restart_at = Ms(0);
    if (had || capture_wanted(*channel)) update_capture(*channel);
  }
}

}  // namespace audio_service
