#include "support/clients.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace audio_service::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

HttpResult http_request(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body, const std::string& origin) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  // The header is sent only when an origin is given, so a test can also act as a client that names
  // none.
  if (!origin.empty()) req.set(http::field::origin, origin);
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  // The body has to be in place before prepare_payload, which derives Content-Length from it.
  req.body() = body;
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  HttpResult result;
  result.status = static_cast<int>(res.result_int());
  result.body = res.body();
  if (auto it = res.find(http::field::access_control_allow_origin); it != res.end()) {
    result.allow_origin = std::string(it->value());
  }
  // The response is already copied into result, so an error while closing does not matter.
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return result;
}

int try_ws_upgrade(std::uint16_t port, const std::string& target, const std::string& origin) {
  // Written by hand: this Beast version drops the response of a declined upgrade.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::sec_websocket_version, "13");
  // A fixed key is enough, because the accept value in the reply is not checked here.
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  if (!origin.empty()) req.set(http::field::origin, origin);
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // a 101 has no body to wait for
  beast::error_code ec;
  http::read_header(stream, buffer, parser, ec);
  // 0 is no HTTP status, so it tells a connection that ended without a readable header apart from
  // a refusal.
  if (ec) return 0;
  return static_cast<int>(parser.get().result_int());
}

struct UiClient::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;
  bool writing = false;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<nlohmann::json> messages;
  bool is_open = true;

  // Keeps one read pending by starting the next from the handler. That call is made with the mutex
  // held, which cannot lock twice, because Asio never runs a completion handler inside the call
  // that starts the operation.
  void read() {
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      std::lock_guard lock(mutex);
      if (ec) {
        is_open = false;
        changed.notify_all();
        return;
      }
      // With exceptions turned off, text that is not JSON is stored as a discarded value instead
      // of throwing out of io.run and ending the process.
      messages.push_back(nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
      // async_read appends to the buffer, so without this the next message would be parsed
      // together with the old one.
      buffer.consume(buffer.size());
      changed.notify_all();
      read();
    });
  }

  // A WebSocket stream allows one write at a time, so writing blocks a second start until the
  // handler clears it. The buffer only refers to the front string, which therefore stays queued
  // until the write is done; adding at the back of a deque does not move it.
  void write_next() {
    if (writing || outgoing.empty()) return;
    writing = true;
    ws.text(true);
    ws.async_write(asio::buffer(outgoing.front()), [this](beast::error_code, std::size_t) {
      writing = false;
      outgoing.pop_front();
      write_next();
    });
  }
};

UiClient::UiClient(std::uint16_t port, const std::string& token) : impl_(std::make_unique<Impl>()) {
  beast::get_lowest_layer(impl_->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  impl_->ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(http::field::origin, "halcyra://app"); }));
  impl_->ws.handshake("127.0.0.1", "/ws?token=" + token);
  // Queued before the thread starts, since io.run returns at once when it has no work. The connect
  // and handshake above block, so their failure throws before there is a thread to join.
  impl_->read();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

UiClient::~UiClient() {
  // The socket is closed on the thread that uses it. The pending read then fails and starts no
  // other, io.run runs out of work, and the join can finish.
  asio::post(impl_->io, [this] {
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  });
  impl_->thread.join();
}

void UiClient::send(const nlohmann::json& message) { send_raw(message.dump()); }

void UiClient::send_raw(const std::string& text) {
  // The text is captured by copy, as the caller's string may be gone when the handler runs.
  asio::post(impl_->io, [this, text] {
    impl_->outgoing.push_back(text);
    impl_->write_next();
  });
}

// Each wake-up scans all messages from the oldest, so one that came before the call matches at
// once and can match again later. match runs with the mutex held and must not call received or
// open.
std::optional<nlohmann::json> UiClient::wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  std::optional<nlohmann::json> found;
  impl_->changed.wait_for(lock, timeout, [&] {
    for (const auto& m : impl_->messages) {
      if (match(m)) {
        found = m;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<nlohmann::json> UiClient::received() {
  std::lock_guard lock(impl_->mutex);
  return impl_->messages;
}

bool UiClient::open() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->is_open;
}

}  // namespace audio_service::testing
