// One WebSocket session with the speech service (ws:// or wss:// with the
// peer's certificate verified). All calls and events run on the io_context.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/speech_link.h"
#include "core/speech_protocol.h"

namespace audio_service {

class SpeechClient {
 public:
  struct Events {
    std::function<void()> on_open;                  // configuration sent, audio may follow
    std::function<void(std::string text)> on_text;  // one response from the service
    // The session is over. `failure` is the best guess at why; `detail` is for the log.
    std::function<void(LinkFailure failure, std::string detail)> on_closed;
  };

  virtual ~SpeechClient() = default;
  virtual void send_audio(std::string frame) = 0;
  virtual void send_text(std::string text) = 0;
  // Closes politely; no events follow.
  virtual void close() = 0;
  virtual std::chrono::steady_clock::time_point last_send() const = 0;
  // Audio frames waiting to be written (the network is slower than the audio).
  virtual std::size_t queued() const = 0;
};

// Starts connecting at once. The key goes in the handshake's Authorization
// header and, for services that read it there, as api_key in `config_json`.
std::shared_ptr<SpeechClient> connect_speech(boost::asio::io_context& io, boost::asio::ssl::context& tls,
                                             const WsUrl& url, const std::string& key, std::string config_json,
                                             SpeechClient::Events events);

}  // namespace audio_service
