// The UI's open sockets: who is listening, sending to all of them, and
// turning each socket's messages into calls on the service.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "core/ui_protocol.h"
#include "io/ui_socket_server.h"

namespace audio_service {

// What the UI's actions ask of the service.
class UiActions {
 public:
  virtual ~UiActions() = default;
  virtual void start_session() = 0;
  virtual StreamStatus current_status() const = 0;
  virtual void publish_status(bool force) = 0;
  virtual void clear() = 0;
  virtual void flush() = 0;
  virtual void set_language(const std::string& language) = 0;
  virtual void set_mic_transcription(bool enabled) = 0;
  // Throws std::invalid_argument for a grant whose address is refused.
  virtual void apply_token(const ui::SetToken& message) = 0;
};

class UiHub {
 public:
  void open(std::shared_ptr<UiSocket> socket);
  void close(std::uint64_t id);
  // Answers a bad message on the same socket; the socket stays open.
  void dispatch(const std::shared_ptr<UiSocket>& socket, const std::string& text, UiActions& actions);
  void broadcast(const std::string& message, std::uint64_t except = 0);
  // Finished text: sent to every socket, or kept for the next one to open
  // while none is (the UI reconnects after a drop or a reload).
  void deliver(const std::string& message);
  // Kept text belongs to a session that ended or to text the user cleared.
  void forget_undelivered() { undelivered_.clear(); }
  std::size_t undelivered() const { return undelivered_.size(); }

  bool empty() const { return sockets_.empty(); }
  std::size_t size() const { return sockets_.size(); }

 private:
  void handle(UiSocket& socket, const ui::Action& action, UiActions& actions);
  std::map<std::uint64_t, std::shared_ptr<UiSocket>> sockets_;
  std::deque<std::string> undelivered_;
};

}  // namespace audio_service
