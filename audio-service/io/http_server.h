// The HTTP listener on 127.0.0.1: parses requests and hands them to a handler.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/http_router.h"
#include "io/listener.h"

namespace audio_service {

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Binds at once (port 0: a free one). Throws boost::system::system_error.
  HttpServer(boost::asio::io_context& io, std::uint16_t port, Handler handler);
  std::uint16_t port() const;
  void start();

 private:
  Handler handler_;
  Listener listener_;
};

}  // namespace audio_service
