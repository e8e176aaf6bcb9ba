// halcyra audio service: serves the UI on 127.0.0.1, captures through the
// capture helper and streams to the speech service. Configured only by its
// environment; see README.md.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/environment_config.h"
#include "core/ready_record.h"
#include "halcyra/common/atomic_file.h"
#include "io/http_server.h"
#include "io/ui_socket_server.h"
#include "service/audio_service.h"

extern char** environ;

namespace {

using namespace audio_service;

bool parent_gone(long parent, bool was_our_parent) {
  if (was_our_parent && ::getppid() != parent) return true;  // we were handed to init
  return ::kill(static_cast<pid_t>(parent), 0) != 0 && errno == ESRCH;
}

void watch_parent(boost::asio::steady_timer& timer, long parent, bool was_our_parent, boost::asio::io_context& io) {
  timer.expires_after(std::chrono::milliseconds(250));
  timer.async_wait([&timer, parent, was_our_parent, &io](boost::system::error_code ec) {
    if (ec) return;
    if (parent_gone(parent, was_our_parent)) {
      std::cerr << "[audio-service] parent process " << parent << " is gone; exiting" << std::endl;
      io.stop();
      return;
    }
    watch_parent(timer, parent, was_our_parent, io);
  });
}

int run() {
  Config config;
  try {
    config = parse_config(environment_from(environ));
  } catch (const std::invalid_argument& e) {
    std::cerr << "[audio-service] " << e.what() << std::endl;
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);

  boost::asio::io_context io;
  AudioService service(io, config, BuildInfo{AUDIO_SERVICE_VERSION, AUDIO_SERVICE_BUILD});

  std::unique_ptr<HttpServer> http;
  std::unique_ptr<UiSocketServer> ws;
  try {
    http = std::make_unique<HttpServer>(
        io, config.http_port, [&](const HttpRequest& request) { return handle_http(request, config.token, service); });
    UiSocketServer::Events events;
    events.on_open = [&](std::shared_ptr<UiSocket> socket) { service.on_ui_open(std::move(socket)); };
    events.on_message = [&](const std::shared_ptr<UiSocket>& socket, std::string text) {
      service.on_ui_message(socket, text);
    };
    events.on_close = [&](std::uint64_t id) { service.on_ui_close(id); };
    ws = std::make_unique<UiSocketServer>(io, config.ws_port, config.token, std::move(events));
  } catch (const boost::system::system_error& e) {
    std::cerr << "[audio-service] could not listen on 127.0.0.1: " << e.code().message() << std::endl;
    return 1;
  }
  http->start();
  ws->start();
  service.start();

  const std::string record = ready_record_json({http->port(), ws->port(), AUDIO_SERVICE_VERSION, AUDIO_SERVICE_BUILD});
  if (!config.ready_file.empty()) {
    try {
      common::write_file_atomically(config.ready_file, record);
    } catch (const std::exception& e) {
      std::cerr << "[audio-service] could not write the ready file: " << e.what() << std::endl;
    }
  }
  std::cout << ready_prefix << record << std::endl;
  std::cerr << "[audio-service] listening: http " << http->port() << ", ws " << ws->port() << std::endl;

  boost::asio::steady_timer parent_timer(io);
  if (config.parent_pid) {
    const bool was_our_parent = ::getppid() == *config.parent_pid;
    watch_parent(parent_timer, *config.parent_pid, was_our_parent, io);
  }
  boost::asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
  signals.async_wait([&](boost::system::error_code ec, int signal) {
    if (ec) return;
    std::cerr << "[audio-service] signal " << signal << "; exiting" << std::endl;
    io.stop();
  });

  io.run();
  service.shutdown();
  return 0;
}

}  // namespace

int main() { return run(); }
