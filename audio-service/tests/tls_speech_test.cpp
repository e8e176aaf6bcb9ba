// wss:// to the speech service: the peer's certificate must chain to a
// trusted root and name the host we asked for.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/clients.h"
#include "support/service_process.h"

namespace audio_service::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Accepts TLS WebSocket sessions with a certificate for "localhost" and
// counts the configurations that arrive.
class TlsPeer {
 public:
  TlsPeer(const fs::path& cert, const fs::path& key) : tls_(asio::ssl::context::tls_server) {
    tls_.use_certificate_chain_file(cert.string());
    tls_.use_private_key_file(key.string(), asio::ssl::context::pem);
    thread_ = std::thread([this] {
      for (;;) {
        tcp::socket socket(io_);
        beast::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        try {
          websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), tls_);
          ws.next_layer().handshake(asio::ssl::stream_base::server);
          ws.accept();
          beast::flat_buffer config;
          ws.read(config);
          ++configs_;
          ws.text(true);
          ws.write(asio::buffer(std::string(
              R"({"tokens":[{"text":"Secure hello.","is_final":true},{"text":"<end>","is_final":true}]})")));
          beast::flat_buffer more;
          ws.read(more, ec);
        } catch (const std::exception&) {
          // a client that refused our certificate
        }
      }
    });
  }
  ~TlsPeer() {
    stopping_ = true;
    beast::error_code ignored;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  int configs() const { return configs_; }

 private:
  asio::io_context io_;
  asio::ssl::context tls_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::atomic<bool> stopping_{false};
  std::atomic<int> configs_{0};
  std::thread thread_;
};

TEST(SecureSpeech, ConnectsOnlyToAVerifiedPeerForTheNamedHost) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("audio-tls-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path cert = dir / "cert.pem";
  const fs::path key = dir / "key.pem";
  auto made = common::run_and_capture(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
       cert.string(), "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
      "");
  ASSERT_TRUE(made.status.success()) << made.err;

  struct Case {
    const char* why;
    bool trust;        // the certificate is a trusted root for the service
    const char* host;  // the host name in the grant's address
    bool connects;
  } cases[] = {
      {"trusted and named", true, "localhost", true},
      {"not trusted", false, "localhost", false},
      {"another name", true, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TlsPeer peer(cert, key);
    auto env = managed_env();
    env["FAKE_CAPTURE_SYSTEM"] = "speech";
    // An empty bundle stands for "no trusted roots" so the machine's own store plays no part.
    const fs::path empty = dir / "empty.pem";
    std::ofstream(empty).flush();
    env["SSL_CERT_FILE"] = c.trust ? cert.string() : empty.string();
    env["SSL_CERT_DIR"] = dir.string();
    ServiceProcess service(env);
    service.wait_ready();
    UiClient ui(service.ws_port(), test_token);
    ui.send({{"action", "start"}});
    ui.send({{"action", "set_token"},
             {"token", "tls-key"},
             {"expires_in_ms", 600000},
             {"ws_url", std::string("wss://") + c.host + ":" + std::to_string(peer.port()) + "/transcribe-websocket"}});
    if (c.connects) {
      auto final = ui.wait_for(
          [](const nlohmann::json& m) { return m.value("type", "") == "transcript" && m.value("is_final", false); });
      ASSERT_TRUE(final);
      EXPECT_EQ((*final)["text"], "Secure hello.");
    } else {
      auto log = ui.wait_for([](const nlohmann::json& m) {
        return m.value("type", "") == "stt_log" && m.value("message", "").find("TLS") != std::string::npos;
      });
      ASSERT_TRUE(log) << "the refused certificate was not reported";
      EXPECT_EQ(peer.configs(), 0) << "the key was sent to an unverified peer";
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace audio_service::testing
