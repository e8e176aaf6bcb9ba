// halcyra audio service: serves the UI on 127.0.0.1, captures through the
// capture helper and streams to the speech service. Configured only by its
// environment; see README.md.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/environment_config.h"
#include "halcyra/common/atomic_file.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"
#include "halcyra/common/ready_record.h"
#include "io/http_server.h"
#include "io/log_file_bound.h"
#include "io/ui_socket_server.h"
#include "service/audio_service.h"

// POSIX leaves the declaration of environ to the program; run() builds its configuration from it.
extern char** environ;

namespace {

using namespace audio_service;

constexpr const char* component = "main";
constexpr std::chrono::milliseconds parent_check_interval{250};
constexpr std::chrono::seconds log_check_interval{10};
constexpr int exit_bad_config = 2;
constexpr int exit_cannot_listen = 1;

// Signal 0 delivers nothing and just probes the process: ESRCH means it no longer exists, while
// EPERM means it lives under another user and counts as present. The getppid test comes first
// because it also notices a parent whose number has since been taken by another process, which the
// probe would report as alive.
bool parent_gone(long parent, bool was_our_parent) {
  if (was_our_parent && ::getppid() != parent) return true;  // we were handed to init
  return ::kill(static_cast<pid_t>(parent), 0) != 0 && errno == ESRCH;
}

// Each check arms the same timer again, so a lost parent is noticed after about 250 ms. The
// handler holds the timer and io by reference, so both must outlive the loop; run() keeps them on
// its stack. A cancelled wait arrives with ec set and ends the chain.
void watch_parent(boost::asio::steady_timer& timer, long parent, bool was_our_parent, boost::asio::io_context& io) {
  timer.expires_after(parent_check_interval);
  timer.async_wait([&timer, parent, was_our_parent, &io](boost::system::error_code ec) {
    if (ec) return;
    if (parent_gone(parent, was_our_parent)) {
      common::log::info(component, "parent process " + std::to_string(parent) + " is gone; exiting");
      io.stop();
      return;
    }
    watch_parent(timer, parent, was_our_parent, io);
  });
}

// Re-arms itself as watch_parent does, which also keeps the loop from running out of work.
void watch_log_size(boost::asio::steady_timer& timer) {
  timer.expires_after(log_check_interval);
  timer.async_wait([&timer](boost::system::error_code ec) {
    if (ec) return;
    bound_stderr_log();
    watch_log_size(timer);
  });
}

int run() {
  common::log::set_program("audio-service");
  Config config;
  try {
    config = parse_config(environment_from(environ));
  } catch (const std::invalid_argument& e) {
    common::log::error(component, e.what());
    return exit_bad_config;
  }
  ::signal(SIGPIPE, SIG_IGN);

  // Declared before the two servers and so destroyed after them: the servers' callbacks refer to
  // the service and to config.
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
    common::log::error(component, "could not listen on 127.0.0.1: " + e.code().message());
    return exit_cannot_listen;
  }
  http->start();
  ws->start();
  service.start();

  // The ports are read back from the servers, not copied from the configuration.
  const std::string record = common::ready_record_json({.http_port = http->port(),
                                                        .ws_port = ws->port(),
                                                        .version = AUDIO_SERVICE_VERSION,
                                                        .build = AUDIO_SERVICE_BUILD});
  if (!config.ready_file.empty()) {
    // The standard-output line below announces readiness as well.
    common::best_effort(component, "writing the ready file",
                        [&] { common::write_file_atomically(config.ready_file, record); });
  }
  // std::endl flushes, so a parent reading this through a pipe sees the line at once instead of
  // when the buffer fills.
  std::cout << common::kReadyPrefix << record << std::endl;
  common::log::info(component,
                    "listening: http " + std::to_string(http->port()) + ", ws " + std::to_string(ws->port()));

  boost::asio::steady_timer parent_timer(io);
  if (config.parent_pid) {
    // Decided once, at the start. If the service was launched through an intermediate process,
    // getppid() differs from parent_pid from the beginning, and comparing them later would end the
    // service at its first check; such a parent is followed by the kill probe alone.
    const bool was_our_parent = ::getppid() == *config.parent_pid;
    watch_parent(parent_timer, *config.parent_pid, was_our_parent, io);
  }
  boost::asio::steady_timer log_timer(io);
  watch_log_size(log_timer);
  // The signal arrives as an ordinary handler inside io.run(), so it may log and allocate, which a
  // raw signal handler must not.
  boost::asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
  signals.async_wait([&](boost::system::error_code ec, int signal) {
    if (ec) return;
    common::log::info(component, "signal " + std::to_string(signal) + "; exiting");
    io.stop();
  });

  io.run();
  service.shutdown();
  return 0;
}

}  // namespace

int main() { return run(); }
