// The running service: session control over the two channels, their capture
// and speech sessions, wired to the UI hub and the HTTP routes. Everything
// here runs on the one io_context thread; capture readers post to it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/environment_config.h"
#include "core/http_router.h"
#include "core/reports.h"
#include "core/speech_link.h"
#include "core/ui_protocol.h"
#include "io/ui_socket_server.h"
#include "service/channel.h"
#include "service/ui_hub.h"

namespace audio_service {

struct BuildInfo {
  std::string version;
  std::string build;
};

class AudioService : public ServiceControl, public UiActions {
 public:
  AudioService(boost::asio::io_context& io, Config config, BuildInfo build);
  ~AudioService() override;

  void start();     // starts the periodic work and the helper's permission check
  void shutdown();  // ends helpers and speech sessions

  // UI socket events
  void on_ui_open(std::shared_ptr<UiSocket> socket);
  void on_ui_message(const std::shared_ptr<UiSocket>& socket, const std::string& text);
  void on_ui_close(std::uint64_t id);

  // ServiceControl (HTTP) and UiActions (socket)
  nlohmann::json levels() override;
  nlohmann::json audio_clips() override;
  nlohmann::json diagnostics() override;
  void start_session() override;
  void stop_session() override;
  void watch_levels(int seconds) override;
  void set_mic_transcription(bool enabled) override;
  void set_language(const std::string& language) override;
  void clear() override;
  void flush() override;
  void reconnect() override;
  StreamStatus current_status() const override;
  void publish_status(bool force) override;
  void apply_token(const ui::SetToken& message) override;

 private:
  std::array<Channel*, 2> channels() { return {&system_, &mic_}; }
  Ms now() const;
  void tick();
  void schedule_tick();
  ServiceSnapshot snapshot() const;

  void attach(Channel& channel);
  bool capture_wanted(const Channel& channel) const;
  bool speech_wanted(const Channel& channel) const;
  void update_capture(Channel& channel);
  void update_speech(Channel& channel);
  void on_samples(Channel& channel, std::vector<float> samples, double first_sample_at);
  void on_capture_stopped(Channel& channel);

  void publish_levels(bool force);
  void ui_log(const std::string& level, const std::string& message);
  void record_open_error(const Channel& channel, const std::string& message);

  boost::asio::io_context& io_;
  Config config_;
  BuildInfo build_;
  boost::asio::ssl::context tls_;
  boost::asio::steady_timer timer_;
  std::chrono::steady_clock::time_point started_;

  Channel system_;
  Channel mic_;
  UiHub hub_;

  bool session_active_ = false;
  // Until when both channels are captured for their levels alone (outside a session).
  Ms level_watch_until_{0};
  bool session_ever_started_ = false;
  bool mic_transcription_ = false;
  std::string language_ = "en";
  GrantHolder grants_;
  std::optional<StreamStatus> last_status_;
  std::optional<std::pair<bool, bool>> last_speaking_;
  bool stopping_ = false;

  std::thread permission_check_;
  std::optional<int> microphone_permission_;  // from the helper's permission report
  std::vector<OpenError> open_errors_;
  std::uint64_t system_voice_blocks_ = 0;
  std::uint64_t both_voice_blocks_ = 0;
};

}  // namespace audio_service
