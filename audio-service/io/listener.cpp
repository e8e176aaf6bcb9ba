#include "io/listener.h"

#include "halcyra/common/log.h"

namespace audio_service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& io, std::uint16_t port, OnAccept on_accept)
    : acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)), on_accept_(std::move(on_accept)) {}

std::uint16_t Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::start() { accept(); }

void Listener::accept() {
  // Sessions share the one io thread with the service, so no strand is needed.
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != asio::error::operation_aborted) common::log::warning("listener", "accept failed: " + ec.message());
    } else {
      on_accept_(std::move(socket));
    }
    if (acceptor_.is_open()) accept();
  });
}

}  // namespace audio_service
