// A TCP listener on 127.0.0.1 that only accepts: each connection goes to the
// handler, which starts a session for it and keeps the connection's slot for
// as long as the session lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "halcyra/common/backoff.h"

namespace audio_service {

class Listener {
 public:
  // Held by a session; the slot is free again once the last copy is gone.
  using Slot = std::shared_ptr<void>;
  using OnAccept = std::function<void(boost::asio::ip::tcp::socket, Slot)>;

  // The UI opens one socket and a few HTTP connections; far more than this
  // means a client is leaking them, and new ones are turned away.
  static constexpr std::size_t default_max_sessions = 64;

  // Binds at once (port 0: a free one). Throws boost::system::system_error.
  Listener(boost::asio::io_context& io, std::uint16_t port, OnAccept on_accept,
           std::size_t max_sessions = default_max_sessions);
  std::uint16_t port() const;
  void start();
  std::size_t open_sessions() const { return *open_; }

 private:
  void accept();
  void on_accepted(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);
  Slot take_slot();

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_timer_;
  OnAccept on_accept_;
  std::size_t max_sessions_;
  // Shared with the slots, which may outlive the listener.
  std::shared_ptr<std::size_t> open_ = std::make_shared<std::size_t>(0);
  // A failing accept (out of file descriptors) is retried with back-off and
  // logged once per run of failures, not once per attempt.
  common::Backoff retry_{std::chrono::milliseconds(10), std::chrono::milliseconds(1000)};
  std::size_t failures_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace audio_service
