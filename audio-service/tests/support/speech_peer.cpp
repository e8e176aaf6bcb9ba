/*
 * Runs a loopback WebSocket server that plays the speech service and records what its clients
 * send. One thread accepts connections and gives each its own worker, which does the optional TLS
 * handshake and then runs serve(). Workers write into connections_ under mutex_ and signal
 * changed_, which wait() sleeps on. Messages given to say() travel the other way, through outbox_.
 * The destructor has to stop the accept thread before it joins the workers.
 */
#include "support/speech_peer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace audio_service::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct SpeechPeer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::thread accept_thread;
  std::vector<std::thread> workers;
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::atomic<bool> stopping{false};
  std::optional<asio::ssl::context> tls;
};

// Plays one session with blocking calls, over a plain socket or a TLS stream alike. Apart from a
// rejected key, a session ends by an exception from a failed read or write, which the worker
// catches.
template <class Stream>
void SpeechPeer::serve(Stream& stream, std::size_t index) {
  websocket::stream<Stream&> ws(stream);
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  http::read(stream, buffer, req);
  {
    std::lock_guard lock(mutex_);
    connections_[index].authorization = std::string(req[http::field::authorization]);
  }
  if (mode_ == Mode::refuse_upgrade) {
    http::response<http::string_body> res(http::status::unauthorized, req.version());
    res.body() = R"({"error_code":401,"error_message":"Invalid API key."})";
    res.prepare_payload();
    http::write(stream, res);
    throw std::runtime_error("refused");
  }
  ws.accept(req);
  std::size_t since_reply = 0;
  bool partial_sent = false;
  auto send = [&](const nlohmann::json& m) {
    ws.text(true);
    ws.write(asio::buffer(m.dump()));
  };
  auto token = [](const std::string& text, bool final) {
    return nlohmann::json{{"text", text}, {"is_final", final}, {"language", "en"}};
  };
  for (bool first = true;; first = false) {
    beast::flat_buffer message;
    ws.read(message);
    const std::string data = beast::buffers_to_string(message.data());
    // The reference c is valid only while the lock is held, because a new connection can grow
    // connections_ and move its elements. Replies are sent after unlocking, so a slow client does
    // not hold up the others.
    std::unique_lock lock(mutex_);
    PeerConnection& c = connections_[index];
    if (first) {
      c.config = nlohmann::json::parse(data, nullptr, false);
      changed_.notify_all();
      if (mode_ == Mode::reject_key) {
        lock.unlock();
        send({{"error_code", 401}, {"error_message", "Invalid temporary API key."}});
        ws.close(websocket::close_code::normal);
        break;
      }
      continue;
    }
    if (ws.got_binary()) {
      // The start time uses the bytes counted before this frame, at 32 bytes per millisecond:
      // after 3200 bytes the next frame starts at 100 ms. Adding data.size() first would give the
      // frame's end.
      c.arrivals.emplace_back(
          static_cast<double>(c.audio_bytes) / 32.0,
          std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
      ++c.binary_frames;
      c.audio_bytes += data.size();
      c.largest_frame = std::max(c.largest_frame, data.size());
      if (data.size() % 2) c.odd_frame = true;
      since_reply += data.size();
      changed_.notify_all();
      if (mode_ == Mode::scripted) {
        auto said = std::move(outbox_);
        // A moved-from vector has no promised content, so clear() makes sure nothing is sent
        // twice.
        outbox_.clear();
        lock.unlock();
        for (const auto& m : said) send(m);
        continue;
      }
      lock.unlock();
      // With 3200-byte frames the third reaches 9600 and brings the partial, and the sixth reaches
      // 19200 and brings the final text. One frame of 19200 bytes brings only the partial; the
      // final text waits for the next frame.
      if (!partial_sent && since_reply >= 9600) {
        send({{"tokens", {token(partial_, false)}}});
        partial_sent = true;
      } else if (since_reply >= 19200) {
        send({{"tokens", {token(final_, true), token("<end>", true)}}});
        since_reply = 0;
        partial_sent = false;
      }
      continue;
    }
    auto json = nlohmann::json::parse(data, nullptr, false);
    const std::string type = json.is_object() ? json.value("type", "") : "";
    if (type == "keepalive") ++c.keepalives;
    if (type == "finalize") ++c.finalizes;
    changed_.notify_all();
    lock.unlock();
    // A finalize gives the final text early and restarts the count, so the next partial needs 9600
    // new bytes.
    if (type == "finalize") {
      send({{"tokens", {token(final_, true), token("<fin>", true)}}});
      since_reply = 0;
      partial_sent = false;
    }
  }
}

SpeechPeer::SpeechPeer(Mode mode, std::string partial, std::string final, std::optional<TlsFiles> tls)
    : mode_(mode), partial_(std::move(partial)), final_(std::move(final)), impl_(std::make_unique<Impl>()) {
  if (tls) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain_file(tls->certificate);
    impl_->tls->use_private_key_file(tls->private_key, asio::ssl::context::pem);
  }
  impl_->accept_thread = std::thread([this] {
    for (;;) {
      auto socket = std::make_shared<tcp::socket>(impl_->io);
      beast::error_code ec;
      impl_->acceptor.accept(*socket, ec);
      if (ec || impl_->stopping) return;
      std::size_t index;
      {
        std::lock_guard lock(mutex_);
        index = connections_.size();
        connections_.emplace_back();
        impl_->sockets.push_back(socket);
      }
      // Only the accept thread touches the worker list until the destructor has joined it, so the
      // list needs no lock.
      impl_->workers.emplace_back([this, socket, index] {
        try {
          if (impl_->tls) {
            beast::ssl_stream<tcp::socket&> stream(*socket, *impl_->tls);
            stream.handshake(asio::ssl::stream_base::server);
            serve(stream, index);
          } else {
            serve(*socket, index);
          }
        } catch (const std::exception&) {
          // the service closed the connection
        }
        // Reached after a normal end and after an exception alike, so closed also covers a failed
        // handshake.
        std::lock_guard lock(mutex_);
        connections_[index].closed = true;
        connections_[index].closed_at = std::chrono::steady_clock::now();
        changed_.notify_all();
      });
    }
  });
}

SpeechPeer::~SpeechPeer() {
  // Set before the poke, so that the accept call it wakes returns instead of starting a session.
  impl_->stopping = true;
  beast::error_code ignored;
  {
    // Wake the acceptor with a connection of our own, then end every session.
    tcp::socket poke(impl_->io);
    poke.connect(impl_->acceptor.local_endpoint(), ignored);
    impl_->accept_thread.join();
  }
  {
    // Shutdown makes a worker blocked in a read fail and leave. The lock is released before the
    // joins because each worker takes it once more to record its closing.
    std::lock_guard lock(mutex_);
    for (auto& s : impl_->sockets) s->shutdown(tcp::socket::shutdown_both, ignored);
  }
  for (auto& w : impl_->workers) w.join();
}

std::uint16_t SpeechPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string SpeechPeer::url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) + "/transcribe-websocket";
}

void SpeechPeer::say(nlohmann::json message) {
  std::lock_guard lock(mutex_);
  outbox_.push_back(std::move(message));
}

std::vector<PeerConnection> SpeechPeer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// The condition runs with mutex_ held, so it must look only at its argument: calling connections()
// or say() from it would deadlock.
bool SpeechPeer::wait(const std::function<bool(const std::vector<PeerConnection>&)>& condition,
                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(connections_); });
}

}  // namespace audio_service::testing
