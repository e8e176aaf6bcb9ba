// Closing a socket while a large write is still on its way: the bytes being
// written must stay alive until the write completes (the sanitizers see any
// read from freed memory). The peer reads nothing until the close, so the
// write is certainly pending then.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "io/speech_client.h"
#include "io/ui_socket_server.h"
#include "support/io_thread.h"

namespace audio_service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

const std::string token = "0123456789abcdef0123456789abcdef";
constexpr std::size_t big_message = 8 << 20;  // more than the socket buffers hold

using testing::IoThread;

// Reads whatever arrives until the other side goes away or falls silent.
void drain(tcp::socket& socket) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) return;
    beast::error_code ec;
    socket.read_some(asio::buffer(buffer), ec);
    if (ec) return;
  }
}

TEST(PendingWrite, UiSocketClosedByThePeerWhileAMessageIsBeingWritten) {
  IoThread server;
  std::shared_ptr<UiSocket> opened;
  std::atomic<bool> closed{false};
  UiSocketServer::Events events;
  events.on_open = [&](std::shared_ptr<UiSocket> socket) { opened = std::move(socket); };
  events.on_close = [&](std::uint64_t) { closed = true; };
  UiSocketServer listener(server.io, 0, token, events);
  listener.start();

  asio::io_context client_io;
  websocket::stream<tcp::socket> client(client_io);
  client.next_layer().connect({asio::ip::make_address("127.0.0.1"), listener.port()});
  client.handshake("127.0.0.1", "/ws?token=" + token);
  for (int i = 0; i < 200 && !opened; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(opened);

  server.run([&] {
    for (int i = 0; i < 2; ++i) opened->send(std::string(big_message, 'x'));
  });
  std::this_thread::sleep_for(100ms);
  // A half-close ends the service's read while its write still waits for room.
  client.next_layer().shutdown(tcp::socket::shutdown_send);
  for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closed) << "the service did not notice the close";
  drain(client.next_layer());
  server.run([&] { opened.reset(); });
}

TEST(PendingWrite, SpeechSessionClosedByUsWhileAFrameIsBeingWritten) {
  asio::io_context peer_io;
  tcp::acceptor acceptor(peer_io, {asio::ip::make_address("127.0.0.1"), 0});
  std::promise<void> accepted;
  tcp::socket peer_socket(peer_io);
  std::thread peer([&] {
    acceptor.accept(peer_socket);
    websocket::stream<tcp::socket&> ws(peer_socket);
    ws.accept();
    beast::flat_buffer config;
    ws.read(config);
    accepted.set_value();
  });

  IoThread service;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  std::shared_ptr<SpeechClient> client;
  std::atomic<bool> open{false};
  SpeechClient::Events events;
  events.on_open = [&] { open = true; };
  WsUrl url{false, "127.0.0.1", std::to_string(acceptor.local_endpoint().port()), "/transcribe-websocket"};
  service.run([&] { client = connect_speech(service.io, tls, url, "key", "{}", events); });
  accepted.get_future().wait();
  peer.join();
  for (int i = 0; i < 200 && !open; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(open);

  service.run([&] {
    for (int i = 0; i < 2; ++i) client->send_audio(std::string(big_message, 'a'));
  });
  std::this_thread::sleep_for(100ms);
  service.run([&] { client->close(); });
  drain(peer_socket);
  service.run([&] { client.reset(); });
}

}  // namespace
}  // namespace audio_service
