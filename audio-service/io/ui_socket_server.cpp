/*
 * Turns each accepted connection into a session that reads one HTTP request and either answers it
 * with a JSON error or upgrades it to a WebSocket. An upgraded session announces itself through
 * on_open, then loops in read(), while send() queues text that write_next() writes one message at
 * a time. A failed read or write ends in closed(). Pending handlers hold a shared_ptr to the
 * session, which keeps it alive between operations; it refers to the server's token and events, so
 * the server must outlive it.
 */
#include "io/ui_socket_server.h"

#include <deque>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "core/access_policy.h"

namespace audio_service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Counts waiting messages, not the one being written. With 2000 waiting, send() drops the new
// message and leaves the connection open.
constexpr std::size_t max_queued_messages = 2000;  // a UI that stopped reading
// Covers reading the request and writing a refusal; on_request() lifts it before the WebSocket
// handshake.
constexpr auto upgrade_timeout = std::chrono::seconds(15);
// 1,048,576 bytes for one incoming message; a longer one fails the read and so ends the session.
constexpr std::size_t max_message_bytes = 1 << 20;

class Session : public UiSocket, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Listener::Slot slot, std::uint64_t id, const std::string& token,
          const UiSocketServer::Events& events)
      : ws_(std::move(socket)), slot_(std::move(slot)), id_(id), token_(token), events_(events) {}

  std::uint64_t id() const override { return id_; }

  // Separate from the constructor because shared_from_this() needs a shared_ptr that already owns
  // the session. If the read fails, the handler returns and its reference, the last one, goes with
  // it.
  void start() {
    beast::get_lowest_layer(ws_).expires_after(upgrade_timeout);
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       self->on_request();
                     });
  }

  // Sends are posted from the service's own thread, so they run in order.
  void send(std::string text) override {
    if (!open_) return;
    if (queue_.size() >= max_queued_messages) return;
    queue_.push_back(std::move(text));
    write_next();
  }

 private:
  void on_request() {
    std::string origin;
    if (auto o = request_.find(http::field::origin); o != request_.end()) origin = std::string(o->value());
    const std::string target(request_.target());
    const Access access = check_access(token_, target, origin);
    const bool upgrade = websocket::is_upgrade(request_) && target_path(target) == "/ws";
    // A wrong path or a plain request wins over a denied access: GET /ws without an upgrade gets
    // 404 whatever its token, while a proper upgrade with a bad token gets 401.
    if (!upgrade || access != Access::allowed) {
      auto status = !upgrade                           ? http::status::not_found
                    : access == Access::foreign_origin ? http::status::forbidden
                                                       : http::status::unauthorized;
      const char* body = !upgrade ? R"({"error":"Not found."})"
                         : access == Access::foreign_origin
                             ? R"({"error":"This origin may not use the audio service."})"
                             : R"({"error":"Invalid or missing token."})";
      auto res = std::make_shared<http::response<http::string_body>>(status, request_.version());
      res->set(http::field::content_type, "application/json");
      res->body() = body;
      res->keep_alive(false);
      res->prepare_payload();
      http::async_write(ws_.next_layer(), *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
        beast::error_code ignored;
        self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
      return;
    }
    // The WebSocket stream keeps its own timeouts from here on. The TCP deadline set in start()
    // would otherwise cut a working connection after 15 seconds.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(max_message_bytes);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // Must be set before on_open, because send() drops text while it is false. Reading starts
      // after on_open, so the owner knows the socket before its first message.
      self->open_ = true;
      if (self->events_.on_open) self->events_.on_open(self);
      self->read();
    });
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->closed();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->events_.on_message) self->events_.on_message(self, std::move(text));
      self->read();
    });
  }

  void write_next() {
    // Beast allows one outstanding write per stream. Three quick sends start one write and leave
    // two queued; each completion then starts the next.
    if (writing_ || queue_.empty() || !open_) return;
    writing_ = true;
    // The handler owns the message being written: a close empties the queue
    // while the write may still read from this buffer.
    auto message = std::make_shared<std::string>(std::move(queue_.front()));
    queue_.pop_front();
    ws_.text(true);
    ws_.async_write(asio::buffer(*message), [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->closed();
      self->write_next();
    });
  }

  void closed() {
    // The pending read and write can both fail on one connection; the second finds open_ false, so
    // on_close runs once.
    if (!open_) return;
    open_ = false;
    queue_.clear();
    if (events_.on_close) events_.on_close(id_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  Listener::Slot slot_;
  std::uint64_t id_;
  const std::string& token_;
  const UiSocketServer::Events& events_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::deque<std::string> queue_;
  bool open_ = false;
  bool writing_ = false;
};

}  // namespace

UiSocketServer::UiSocketServer(asio::io_context& io, std::uint16_t port, std::string token, Events events)
    : token_(std::move(token)),
      events_(std::move(events)),
      listener_(io, port, [this](tcp::socket socket, Listener::Slot slot) {
        std::make_shared<Session>(std::move(socket), std::move(slot), next_id_++, token_, events_)->start();
      }) {}

std::uint16_t UiSocketServer::port() const { return listener_.port(); }

void UiSocketServer::start() { listener_.start(); }

}  // namespace audio_service
