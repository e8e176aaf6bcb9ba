/*
 * Keeps one WebSocket connection to a speech service, over TLS or plain TCP, without blocking.
 * Control runs from resolve through connect, the optional TLS handshake and the WebSocket
 * handshake; after that a read loop and a write chain run side by side. Messages sent earlier wait
 * in the queue and follow the configuration. Failures of these steps end in fail(), which reports
 * once, while close() ends the connection without a report. The flags and the queue have no lock,
 * so calls must come from the thread that runs the io context.
 */
#include "io/speech_client.h"

#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace audio_service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto connect_timeout = std::chrono::seconds(10);  // resolve, connect, TLS
constexpr std::size_t max_queued_frames = 300;              // 30 s of audio; older frames go first

// Separates a refused key and a forbidden account from the rest: 401 gives key, 402 and 403 give
// forbidden, and a 500 counts as a network failure.
LinkFailure failure_from_status(http::status status) {
  switch (status) {
    case http::status::unauthorized:
      return LinkFailure::key;
    case http::status::payment_required:
    case http::status::forbidden:
      return LinkFailure::forbidden;
    default:
      return LinkFailure::network;
  }
}

// Pending operations hold a shared pointer to the connection, so it lives until the last of them
// has completed, even if the caller drops its own. Dropping that pointer therefore does not end an
// open connection; close() does.
template <class Ws>
class Connection : public SpeechClient, public std::enable_shared_from_this<Connection<Ws>> {
 public:
  Connection(asio::io_context& io, std::unique_ptr<Ws> ws, WsUrl url, std::string key, std::string config,
             Events events)
      : resolver_(io),
        ws_(std::move(ws)),
        url_(std::move(url)),
        key_(std::move(key)),
        config_(std::move(config)),
        events_(std::move(events)) {}

  // Kept out of the constructor because shared_from_this() works only once a shared pointer owns
  // the object.
  void start() {
    auto self = this->shared_from_this();
    // The deadline is a fixed point in time, so a resolve of 4 seconds leaves 6 for the connect
    // and the TLS handshake.
    beast::get_lowest_layer(*ws_).expires_after(connect_timeout);
    resolver_.async_resolve(url_.host, url_.port, [self](beast::error_code ec, tcp::resolver::results_type results) {
      if (ec) return self->fail(LinkFailure::network, "resolve: " + ec.message());
      beast::get_lowest_layer(*self->ws_).async_connect(results, [self](beast::error_code ec2, const tcp::endpoint&) {
        self->on_connect(ec2);
      });
    });
  }

  void send_audio(std::string frame) override {
    if (closed_) return;
    // At the limit the oldest audio frame makes room, so 300 queued stay 300. Text is skipped,
    // since a lost control message could not be made up for by later audio; a queue of text alone
    // would grow past the limit.
    if (queue_.size() >= max_queued_frames) {
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->binary) {
          queue_.erase(it);
          break;
        }
      }
    }
    enqueue({true, std::move(frame)});
  }

  void send_text(std::string text) override {
    if (closed_) return;
    enqueue({false, std::move(text)});
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    // Dropping the callbacks first means that nothing is reported after close(), not even the
    // on_closed of an operation that is cut short.
    events_ = {};
    auto self = this->shared_from_this();
    // Without a finished handshake there is no session to end politely, so the pending socket work
    // is cancelled. Should the handshake succeed all the same, on_handshake() sees closed_ and
    // closes there.
    if (!open_) {
      beast::get_lowest_layer(*ws_).cancel();
      return;
    }
    queue_.clear();
    // A close frame must not be started while a message is being written, so the write's handler
    // sends it afterwards. Messages still queued are discarded.
    if (writing_) {
      close_after_write_ = true;
      return;
    }
    ws_->async_close(websocket::close_code::normal, [self](beast::error_code) {});
  }

  std::chrono::steady_clock::time_point last_send() const override { return last_send_; }
  std::size_t queued() const override { return queue_.size(); }

 private:
  struct Outgoing {
    bool binary;
    std::string data;
  };

  void on_connect(beast::error_code ec) {
    if (ec) return fail(LinkFailure::network, "connect: " + ec.message());
    // Decided at compile time: the plain stream has no TLS layer, so this branch would not even
    // compile for it.
    if constexpr (std::is_same_v<Ws, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
      auto& tls = ws_->next_layer();
      // Server names are host names; an address literal is sent without one.
      if (!url_.ipv6_literal() && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str())) {
        return fail(LinkFailure::network, "TLS: could not set the server name");
      }
      // Ties the certificate to the host asked for, as a valid chain alone would accept one issued
      // for another name. The callback takes effect when the context passed in verifies peers.
      tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
      auto self = this->shared_from_this();
      tls.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code ec2) {
        if (ec2) return self->fail(LinkFailure::network, "TLS: " + ec2.message());
        self->handshake();
      });
    } else {
      handshake();
    }
  }

  void handshake() {
    // The WebSocket stream brings its own timeouts, and the two timers must not both run on one
    // connection, so the TCP one is switched off first.
    beast::get_lowest_layer(*ws_).expires_never();
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // The key is copied into the decorator, which runs later, when the upgrade request is built.
    ws_->set_option(websocket::stream_base::decorator([key = key_](websocket::request_type& req) {
      req.set(http::field::user_agent, "halcyra-audio-service");
      req.set(http::field::authorization, "Bearer " + key);
    }));
    const std::string host = url_.authority();
    auto self = this->shared_from_this();
    ws_->async_handshake(response_, host, url_.target, [self](beast::error_code ec) {
      if (ec) {
        // Boost 1.74 leaves the response empty when the upgrade is declined;
        // a server that answers but declines most likely refused the key.
        const auto status = self->response_.result();
        if (ec == websocket::error::upgrade_declined) {
          // A response that was never filled in reads as 200, so that value means no status is
          // known. A filled-in 403 becomes forbidden, while an empty response becomes key.
          const bool known = status != http::status::ok && status != http::status::unknown;
          return self->fail(known ? failure_from_status(status) : LinkFailure::key,
                            known ? "handshake refused: HTTP " + std::to_string(static_cast<unsigned>(status))
                                  : std::string("handshake refused"));
        }
        return self->fail(LinkFailure::network, "handshake: " + ec.message());
      }
      self->on_handshake();
    });
  }

  void on_handshake() {
    if (closed_) {
      ws_->async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {});
      return;
    }
    open_ = true;
    // The configuration must be the first message of the session.
    queue_.push_front({false, std::move(config_)});
    // Starts the configuration on its way before on_open runs, so whatever the callback sends
    // lines up behind it.
    write_next();
    read();
    if (events_.on_open) events_.on_open();
  }

  void enqueue(Outgoing message) {
    queue_.push_back(std::move(message));
    // Before the handshake the message just waits; on_handshake() starts the writing.
    if (open_) write_next();
  }

  // Keeps at most one write in flight, as the stream requires. The completion handler calls this
  // again, so the queue drains one message after another and callers need not wait.
  void write_next() {
    if (writing_ || queue_.empty() || !open_) return;
    writing_ = true;
    // The message leaves the queue for the handler to own: a close or a failure
    // may empty the queue while the write still reads from this buffer.
    auto message = std::make_shared<Outgoing>(std::move(queue_.front()));
    queue_.pop_front();
    // The type is a setting of the stream, not of the write, so it is set again for each message.
    ws_->binary(message->binary);
    auto self = this->shared_from_this();
    // Taken when the write starts, not when it completes.
    last_send_ = std::chrono::steady_clock::now();
    ws_->async_write(asio::buffer(message->data), [self, message](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->fail(LinkFailure::network, "write: " + ec.message());
      if (self->close_after_write_) {
        self->close_after_write_ = false;
        self->ws_->async_close(websocket::close_code::normal, [self](beast::error_code) {});
        return;
      }
      self->write_next();
    });
  }

  void read() {
    auto self = this->shared_from_this();
    ws_->async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) {
        // The peer's close frame is an orderly end and gives its reason if it has one; other read
        // errors count as network failures.
        if (ec == websocket::error::closed) {
          const auto& reason = self->ws_->reason();
          const std::string why = reason.reason.empty() ? std::string("closed by the service")
                                                        : std::string(reason.reason.data(), reason.reason.size());
          return self->fail(LinkFailure::ended, why);
        }
        return self->fail(LinkFailure::network, "read: " + ec.message());
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // Reads append to the buffer, so without this the next message would arrive with this one in
      // front of it.
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_->got_text() && self->events_.on_text) self->events_.on_text(std::move(text));
      // The callback may have called close(), in which case no further read is started.
      if (!self->closed_) self->read();
    });
  }

  void fail(LinkFailure failure, std::string detail) {
    open_ = false;
    // Moved to a local first: a read and a write can both fail, and the second finds no callbacks
    // left, so on_closed runs at most once. The callback also stays alive while it runs, whatever
    // it does to the connection.
    auto events = std::move(events_);
    events_ = {};
    closed_ = true;
    queue_.clear();
    if (events.on_closed) events.on_closed(failure, std::move(detail));
  }

  tcp::resolver resolver_;
  std::unique_ptr<Ws> ws_;
  WsUrl url_;
  std::string key_;
  std::string config_;
  Events events_;
  websocket::response_type response_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  bool open_ = false;
  bool writing_ = false;
  bool closed_ = false;
  bool close_after_write_ = false;
  // Starts at creation, so the time since the last send is meaningful before anything was sent.
  std::chrono::steady_clock::time_point last_send_ = std::chrono::steady_clock::now();
};

}  // namespace

// Picks the stream type from the URL and returns with the connection only begun; progress and
// failures arrive later through the events, once the io context runs. The TLS context is used for
// secure URLs only.
std::shared_ptr<SpeechClient> connect_speech(asio::io_context& io, asio::ssl::context& tls, const WsUrl& url,
                                             const std::string& key, std::string config_json,
                                             SpeechClient::Events events) {
  if (url.secure) {
    using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    auto connection = std::make_shared<Connection<Ws>>(io, std::make_unique<Ws>(io, tls), url, key,
                                                       std::move(config_json), std::move(events));
    connection->start();
    return connection;
  }
  using Ws = websocket::stream<beast::tcp_stream>;
  auto connection = std::make_shared<Connection<Ws>>(io, std::make_unique<Ws>(io), url, key, std::move(config_json),
                                                     std::move(events));
  connection->start();
  return connection;
}

}  // namespace audio_service
