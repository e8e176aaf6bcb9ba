/*
 * Passes messages between the service and the UI sockets that are open. Outgoing text takes one of
 * two ways: broadcast() reaches the sockets open now, while deliver() stores the message when
 * there are none, and open() hands the stored ones to the next socket. Incoming text goes through
 * dispatch(), which parses it, lets handle() call the matching UiActions method and turns
 * exceptions into replies on the same socket.
 */
#include "service/ui_hub.h"

#include <stdexcept>
#include <type_traits>

#include "halcyra/common/log.h"

namespace audio_service {
namespace {
constexpr const char* component = "ui";
// About ten minutes of speech; beyond that the oldest text goes first.
constexpr std::size_t max_undelivered = 500;
}  // namespace

// Kept messages go out oldest first and before the socket joins the map, so they precede any later
// broadcast. The list is then emptied: a second socket does not get them again.
void UiHub::open(std::shared_ptr<UiSocket> socket) {
  if (!undelivered_.empty()) {
    common::log::info(component, std::to_string(undelivered_.size()) + " kept messages delivered to the new UI");
    for (std::string& message : undelivered_) socket->send(std::move(message));
    undelivered_.clear();
  }
  // std::move is just a cast here; the id is read before the assignment empties the pointer.
  sockets_[socket->id()] = std::move(socket);
  common::log::info(component, "UI connected (" + std::to_string(sockets_.size()) + " open)");
}

void UiHub::deliver(const std::string& message) {
  if (!sockets_.empty()) return broadcast(message);
  undelivered_.push_back(message);
  // The 501st kept message pushes out the first.
  if (undelivered_.size() > max_undelivered) undelivered_.pop_front();
}

void UiHub::close(std::uint64_t id) {
  sockets_.erase(id);
  common::log::info(component, "UI disconnected (" + std::to_string(sockets_.size()) + " open)");
}

void UiHub::broadcast(const std::string& message, std::uint64_t except) {
  for (auto& [id, socket] : sockets_) {
    if (id != except) socket->send(message);
  }
}

void UiHub::dispatch(const std::shared_ptr<UiSocket>& socket, const std::string& text, UiActions& actions) {
  try {
    // Covers exceptions from the actions as well as from parsing. An invalid_argument is answered
    // with its own text; other exceptions are also logged as errors.
    handle(*socket, parse_ui_action(text), actions);
  } catch (const std::invalid_argument& e) {
    socket->send(out::error(e.what()));
  } catch (const std::exception& e) {
    common::log::error(component, std::string("could not handle a UI message: ") + e.what());
    socket->send(out::error(std::string("The audio service could not handle that message: ") + e.what()));
  }
}

// The branch is picked at compile time for each message type. A type without a branch compiles and
// does nothing, so a new action needs one here.
void UiHub::handle(UiSocket& socket, const ui::Action& action, UiActions& actions) {
  std::visit(
      [&](const auto& message) {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, ui::Start>) {
          actions.start_session();
          // The asking socket gets its status directly, after the session has started, so the
          // reply reflects the start.
          socket.send(out::stream_status(actions.current_status()));
          actions.publish_status(true);
        } else if constexpr (std::is_same_v<T, ui::Ping>) {
          socket.send(out::pong());
        } else if constexpr (std::is_same_v<T, ui::Clear>) {
          actions.clear();
          // The sender is left out, since it asked for the clear itself.
          broadcast(out::clear(), socket.id());
        } else if constexpr (std::is_same_v<T, ui::Flush>) {
          actions.flush();
        } else if constexpr (std::is_same_v<T, ui::SetKeys>) {
          // Both fields are optional; an absent one leaves the current setting alone.
          if (message.language) actions.set_language(*message.language);
          if (message.mic_transcription) actions.set_mic_transcription(*message.mic_transcription);
        } else if constexpr (std::is_same_v<T, ui::MicTranscription>) {
          actions.set_mic_transcription(message.enabled);
        } else if constexpr (std::is_same_v<T, ui::SetLanguage>) {
          actions.set_language(message.language);
        } else if constexpr (std::is_same_v<T, ui::SetToken>) {
          try {
            actions.apply_token(message);
          } catch (const std::invalid_argument& e) {
            // The UI shows speech errors from "stt_error"; the grant is not used.
            common::log::warning(component, std::string("refused a speech grant: ") + e.what());
            socket.send(out::stt_error(e.what()));
          }
        }
      },
      action);
}

}  // namespace audio_service
