// The HTTP requests of the UI: access check, CORS and routing to the service.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace audio_service {

// What the routes ask of the running service.
inline constexpr int max_level_watch_seconds = 30;

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  virtual nlohmann::json levels() = 0;
  virtual nlohmann::json audio_clips() = 0;
  virtual nlohmann::json diagnostics() = 0;
  virtual void start_session() = 0;
  virtual void stop_session() = 0;
  // Captures both channels for their levels alone (no clips, no speech) for the next `seconds`,
  // so a set-up check can show the meters move outside a session.
  virtual void watch_levels(int seconds) = 0;
  virtual void set_mic_transcription(bool enabled) = 0;
  virtual void set_language(const std::string& language) = 0;
  virtual void clear() = 0;
  virtual void flush() = 0;
  virtual void reconnect() = 0;
};

struct HttpRequest {
  std::string method;
  std::string target;
  std::string origin;  // empty when absent
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string body;  // JSON
  std::vector<std::pair<std::string, std::string>> headers;
};

HttpResponse handle_http(const HttpRequest& request, const std::string& token, ServiceControl& service);

}  // namespace audio_service
