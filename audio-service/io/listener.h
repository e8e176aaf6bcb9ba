// A TCP listener on 127.0.0.1 that only accepts: each connection goes to the
// handler, which starts a session for it.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace audio_service {

class Listener {
 public:
  using OnAccept = std::function<void(boost::asio::ip::tcp::socket)>;

  // Binds at once (port 0: a free one). Throws boost::system::system_error.
  Listener(boost::asio::io_context& io, std::uint16_t port, OnAccept on_accept);
  std::uint16_t port() const;
  void start();

 private:
  void accept();
  boost::asio::ip::tcp::acceptor acceptor_;
  OnAccept on_accept_;
};

}  // namespace audio_service
