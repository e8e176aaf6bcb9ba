// The UI's WebSocket at /ws on 127.0.0.1. The upgrade is refused unless the
// request carries the token and comes from the app's own origin (or none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "io/listener.h"

namespace audio_service {

class UiSocket {
 public:
  virtual ~UiSocket() = default;
  virtual void send(std::string text) = 0;
  virtual std::uint64_t id() const = 0;
};

class UiSocketServer {
 public:
  struct Events {
    std::function<void(std::shared_ptr<UiSocket>)> on_open;
    std::function<void(const std::shared_ptr<UiSocket>&, std::string text)> on_message;
    std::function<void(std::uint64_t id)> on_close;
  };

  UiSocketServer(boost::asio::io_context& io, std::uint16_t port, std::string token, Events events);
  std::uint16_t port() const;
  void start();

 private:
  std::string token_;
  Events events_;
  std::uint64_t next_id_ = 1;
  Listener listener_;
};

}  // namespace audio_service
