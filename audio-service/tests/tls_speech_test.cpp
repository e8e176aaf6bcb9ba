// wss:// to the speech service: the peer's certificate must chain to a
// trusted root and name the host we asked for.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/clients.h"
#include "support/service_process.h"
#include "support/speech_peer.h"

namespace audio_service::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    SpeechPeer peer(SpeechPeer::Mode::transcribe, "Secure", "Secure hello.",
                    SpeechPeer::TlsFiles{cert.string(), key.string()});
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
      for (const auto& connection : peer.connections()) {
        EXPECT_TRUE(connection.config.is_null()) << "the key was sent to an unverified peer";
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace audio_service::testing
