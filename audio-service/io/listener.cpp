/*
 * Accepts connections in an endless chain, with one accept pending at a time, and passes each
 * socket on together with a slot that counts it as open. A failed accept pauses the chain on a
 * timer, while a full house closes the new socket and carries on at once. Both conditions are
 * logged when they begin and when they end.
 */
#include "io/listener.h"

#include "halcyra/common/log.h"

namespace audio_service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
constexpr const char* component = "listener";
}

Listener::Listener(asio::io_context& io, std::uint16_t port, OnAccept on_accept, std::size_t max_sessions)
    : acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)),
      retry_timer_(io),
      on_accept_(std::move(on_accept)),
      max_sessions_(max_sessions) {}

std::uint16_t Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::start() { accept(); }

void Listener::accept() {
  // Sessions share the one io thread with the service, so no strand is needed.
  acceptor_.async_accept(
      [this](boost::system::error_code ec, tcp::socket socket) { on_accepted(ec, std::move(socket)); });
}

// The pointer is null but still owns its deleter, which lowers the count when the last copy goes.
// It captures the counter rather than the listener, so a slot may be released after the listener
// is gone.
Listener::Slot Listener::take_slot() {
  ++*open_;
  return Slot(nullptr, [open = open_](void*) { --*open; });
}

void Listener::on_accepted(boost::system::error_code ec, tcp::socket socket) {
  // Ends the chain on cancellation or a closed acceptor, before other members are touched.
  if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
  if (ec) {
    if (failures_++ == 0) {
      common::log::warning(component, "accept failed: " + ec.message() + "; retrying with back-off");
    }
    retry_timer_.expires_after(retry_.next());
    // The next accept waits for the timer, as an immediate retry would spin while the cause
    // persists.
    retry_timer_.async_wait([this](boost::system::error_code timer_ec) {
      if (!timer_ec && acceptor_.is_open()) accept();
    });
    return;
  }
  if (failures_ > 0) {
    common::log::info(component, "accepting again after " + std::to_string(failures_) + " failed attempts");
    failures_ = 0;
    retry_.reset();
  }
  if (*open_ >= max_sessions_) {
    if (refused_++ == 0) {
      common::log::warning(component, "turning connections away: " + std::to_string(max_sessions_) + " are open");
    }
    boost::system::error_code ignored;
    socket.close(ignored);
  } else {
    if (refused_ > 0) {
      common::log::info(component, "accepting again after turning " + std::to_string(refused_) + " away");
      refused_ = 0;
    }
    on_accept_(std::move(socket), take_slot());
  }
  accept();
}

}  // namespace audio_service
