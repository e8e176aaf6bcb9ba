// The running service: the two channels, the UI sockets and the HTTP routes.
// Everything here runs on the one io_context thread; capture readers post to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/environment_config.h"
#include "core/http_router.h"
#include "core/speech_link.h"
#include "core/ui_protocol.h"
#include "io/ui_socket_server.h"
#include "service/channel.h"

namespace audio_service {

struct BuildInfo {
  std::string version;
  std::string build;
};

class AudioService : public ServiceControl {
 public:
  AudioService(boost::asio::io_context& io, Config config, BuildInfo build);
  ~AudioService() override;

  void start();     // starts the periodic work and the helper's permission check
  void shutdown();  // ends helpers and speech sessions

  // UI socket events
  void on_ui_open(std::shared_ptr<UiSocket> socket);
  void on_ui_message(const std::shared_ptr<UiSocket>& socket, const std::string& text);
  void on_ui_close(std::uint64_t id);

  // ServiceControl
  nlohmann::json levels() override;
  nlohmann::json audio_clips() override;
  nlohmann::json diagnostics() override;
  void start_session() override;
  void stop_session() override;
  void set_mic_transcription(bool enabled) override;
  void set_language(const std::string& language) override;
  void clear() override;
  void flush() override;
  void reconnect() override;

 private:
  Ms now() const;
  void tick();
  void schedule_tick();

  bool capture_wanted(const Channel& channel) const;
  void update_capture(Channel& channel);
  void start_capture(Channel& channel);
  void stop_capture(Channel& channel);
  void on_samples(Channel& channel, std::uint64_t run, std::vector<float> samples);
  void on_helper_line(Channel& channel, std::uint64_t run, const std::string& line);
  void on_helper_exit(Channel& channel, std::uint64_t run, common::ExitStatus status);

  void update_speech(Channel& channel);
  void open_speech(Channel& channel);
  void close_speech(Channel& channel);
  void send_audio(Channel& channel, std::span<const float> samples);
  void on_speech_text(Channel& channel, std::uint64_t run, const std::string& text);
  void on_speech_closed(Channel& channel, std::uint64_t run, LinkFailure failure, const std::string& detail);
  void emit_final(Channel& channel);

  void handle_action(const std::shared_ptr<UiSocket>& socket, const std::string& text);
  void apply_token(const ui::SetToken& message);
  void publish_status(bool force);
  void publish_levels(bool force);
  void broadcast(const std::string& message, std::uint64_t except = 0);
  void log(const std::string& message) const;
  void ui_log(const std::string& level, const std::string& message);
  void record_open_error(const Channel& channel, const std::string& message);

  boost::asio::io_context& io_;
  Config config_;
  BuildInfo build_;
  boost::asio::ssl::context tls_;
  boost::asio::steady_timer timer_;
  std::chrono::steady_clock::time_point started_;

  Channel system_{"interviewer", "system"};
  Channel mic_{"candidate", "mic"};
  std::map<std::uint64_t, std::shared_ptr<UiSocket>> sockets_;

  bool session_active_ = false;
  bool session_ever_started_ = false;
  bool mic_transcription_ = false;
  std::string language_ = "en";
  GrantHolder grants_;
  std::optional<StreamStatus> last_status_;
  std::optional<std::pair<bool, bool>> last_speaking_;
  bool stopping_ = false;

  std::thread permission_check_;
  std::optional<int> microphone_permission_;  // from the helper's permission report
  std::deque<nlohmann::json> open_errors_;
  std::uint64_t system_voice_blocks_ = 0;
  std::uint64_t both_voice_blocks_ = 0;
};

}  // namespace audio_service
