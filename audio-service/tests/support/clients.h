// Test-side clients: plain HTTP requests and the UI's WebSocket.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace audio_service::testing {

struct HttpResult {
  int status = 0;
  std::string body;
  std::string allow_origin;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

HttpResult http_request(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body = "", const std::string& origin = "");

// The HTTP status of a refused WebSocket upgrade, or 101 when it was accepted.
int try_ws_upgrade(std::uint16_t port, const std::string& target, const std::string& origin = "");

class UiClient {
 public:
  UiClient(std::uint16_t port, const std::string& token);
  ~UiClient();

  void send(const nlohmann::json& message);
  void send_raw(const std::string& text);
  // Waits for a message that matches; earlier messages stay readable by later waits.
  std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<nlohmann::json> received();
  bool open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline std::function<bool(const nlohmann::json&)> of_type(const std::string& type) {
  return [type](const nlohmann::json& m) { return m.value("type", "") == type; };
}

}  // namespace audio_service::testing
