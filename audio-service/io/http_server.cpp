/*
 * Serves HTTP requests on accepted connections by passing each one to a single handler function.
 * The listener hands over a socket and a slot, and a session then alternates between reading a
 * request and writing its answer until the client ends, an error occurs or keep-alive is off. A
 * session has no other owner than its pending operation, so it is destroyed, and its slot
 * released, when no operation is started anew.
 */
#include "io/http_server.h"

#include <memory>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "halcyra/common/log.h"

namespace audio_service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t max_body_bytes = 1 << 20;
constexpr auto request_timeout = std::chrono::seconds(30);  // a client that stalls mid-request

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The handler is kept by reference to the server's member, so the server must outlive its
  // sessions' work.
  HttpSession(tcp::socket socket, Listener::Slot slot, const HttpServer::Handler& handler)
      : stream_(std::move(socket)), slot_(std::move(slot)), handler_(handler) {}

  void read() {
    // A parser serves one message only, so each request gets a new one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(max_body_bytes);
    // Set anew for each request. It covers the wait for a request too, so an idle keep-alive
    // connection also ends after 30 seconds.
    stream_.expires_after(request_timeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::end_of_stream) return self->shutdown();
      if (ec) return self->shutdown();
      self->respond();
    });
  }

 private:
  void respond() {
    const auto& req = parser_->get();
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    if (auto origin = req.find(http::field::origin); origin != req.end()) request.origin = std::string(origin->value());
    request.body = req.body();
    HttpResponse answer;
    try {
      answer = handler_(request);
    } catch (const std::exception& e) {
      common::log::error("http", std::string("request failed: ") + e.what());
      nlohmann::json body = {{"error", std::string("The audio service failed: ") + e.what()}};
      // The exception text may not be valid UTF-8; the replace mode keeps dump() from throwing
      // inside this handler.
      answer = {500, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}};
    }

    auto res =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), req.version());
    res->set(http::field::server, "halcyra-audio-service");
    if (!answer.body.empty()) res->set(http::field::content_type, "application/json");
    // Applied after the defaults, so a handler can override the server name or the content type.
    for (const auto& [name, value] : answer.headers) res->set(name, value);
    res->body() = std::move(answer.body);
    res->keep_alive(req.keep_alive());
    res->prepare_payload();
    // The write reads from the response until it completes, so the callback shares ownership of
    // it.
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !res->keep_alive()) return self->shutdown();
      self->read();
    });
  }

  void shutdown() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  Listener::Slot slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const HttpServer::Handler& handler_;
};

}  // namespace

// handler_ is declared before listener_, so it is ready before the listener exists and is
// destroyed after it.
HttpServer::HttpServer(asio::io_context& io, std::uint16_t port, Handler handler)
    : handler_(std::move(handler)), listener_(io, port, [this](tcp::socket socket, Listener::Slot slot) {
        std::make_shared<HttpSession>(std::move(socket), std::move(slot), handler_)->read();
      }) {}

std::uint16_t HttpServer::port() const { return listener_.port(); }

void HttpServer::start() { listener_.start(); }

}  // namespace audio_service
