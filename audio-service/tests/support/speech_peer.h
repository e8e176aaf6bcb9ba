// A scripted speech service for the tests: speaks the real-time protocol
// (configuration first, binary audio, keepalive/finalize, token responses).
// After each 0.3 s of received audio it answers a partial, after 0.6 s the
// final text with an end marker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace audio_service::testing {

struct PeerConnection {
  std::string authorization;
  nlohmann::json config;
  std::size_t binary_frames = 0;
  std::size_t audio_bytes = 0;
  std::size_t largest_frame = 0;
  bool odd_frame = false;
  int keepalives = 0;
  int finalizes = 0;
  bool closed = false;
  std::chrono::steady_clock::time_point closed_at;
  // Per audio frame: its start in the stream (ms) and when it arrived (epoch seconds).
  std::vector<std::pair<double, double>> arrivals;
};

class SpeechPeer {
 public:
  // reject_key answers the configuration with the provider's 401 error;
  // refuse_upgrade answers the WebSocket upgrade itself with HTTP 401;
  // scripted answers only what the test hands to say().
  enum class Mode { transcribe, reject_key, refuse_upgrade, scripted };
  // With `tls` the peer speaks wss:// with that certificate and key (PEM files).
  struct TlsFiles {
    std::string certificate;
    std::string private_key;
  };
  explicit SpeechPeer(Mode mode = Mode::transcribe, std::string partial = "Tell me",
                      std::string final = "Tell me about yourself.", std::optional<TlsFiles> tls = std::nullopt);
  ~SpeechPeer();

  std::string url() const;
  std::uint16_t port() const;
  // Sent on the newest connection after the next frame it receives.
  void say(nlohmann::json message);
  std::vector<PeerConnection> connections() const;
  bool wait(const std::function<bool(const std::vector<PeerConnection>&)>& condition,
            std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  template <class Stream>
  void serve(Stream& stream, std::size_t index);

  Mode mode_;
  std::string partial_;
  std::string final_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<PeerConnection> connections_;
  std::vector<nlohmann::json> outbox_;
};

}  // namespace audio_service::testing
