// One channel's link to the speech service: opens a session while the
// channel is wanted and a grant is usable, streams the gated audio, turns the
// service's tokens into transcripts stamped with the time their audio was
// heard, and ends every session through end().
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/audio_clock.h"
#include "core/pcm.h"
#include "core/speech_link.h"
#include "core/speech_protocol.h"
#include "core/voice_activity.h"
#include "io/speech_client.h"

namespace audio_service {

class SpeechSession {
 public:
  struct Events {
    std::function<void(const std::string& message)> broadcast;  // to every UI socket
    // Finished text and endpoints: kept for the next UI socket while none is open.
    std::function<void(const std::string& message)> deliver;
    std::function<void(const std::string& level, const std::string& message)> ui_log;
    std::function<void()> status_changed;
    std::function<double()> last_voice_at;  // epoch seconds, 0: never
  };

  SpeechSession(boost::asio::io_context& io, boost::asio::ssl::context& tls, std::string speaker,
                std::string default_url, GrantHolder& grants, Events events);
  ~SpeechSession();

  // Opens, replaces or ends the session as the link decides.
  void update(bool wanted, const std::string& language, Ms now);
  // Ends the session (we ended it; nothing is retried until the next update).
  void end(const std::string& reason);
  // Forgets retry waits: a new grant may be tried at once.
  void restart_link(bool only_if_waiting);

  void send(GatedAudio audio);
  void keep_alive();
  void flush();
  // Words heard before `cleared_at` (epoch seconds) belong to cleared text.
  void clear(double cleared_at);

  bool streaming() const { return link_.streaming(); }
  std::uint64_t frames_sent() const { return frames_sent_; }

 private:
  void open(const std::string& language);
  // A session near its time limit is asked for its last words before it is
  // replaced; new audio waits for the fresh session meanwhile.
  void begin_drain(const std::string& language, Ms now);
  void finish_drain();
  void on_open();
  void on_text(std::uint64_t run, const std::string& text);
  void on_closed(std::uint64_t run, LinkFailure failure, const std::string& detail);
  void finish(std::optional<LinkFailure> failure, const std::string& reason, bool keep_waiting_audio = false);
  void stream(const GatedAudio& audio);
  void emit_final();
  double heard_at(std::optional<double> stream_ms) const;

  boost::asio::io_context& io_;
  boost::asio::ssl::context& tls_;
  std::string speaker_;  // "interviewer" or "candidate"
  std::string default_url_;
  GrantHolder& grants_;
  Events events_;

  SpeechLink link_;
  std::shared_ptr<SpeechClient> client_;
  std::uint64_t run_ = 0;                 // events of older sessions are ignored
  std::deque<GatedAudio> waiting_audio_;  // gated audio held while the session opens
  std::size_t waiting_samples_ = 0;
  FrameChunker chunker_;
  AudioClock clock_;  // when the audio of this session's stream was heard
  TranscriptAssembler assembler_;
  std::uint64_t frames_sent_ = 0;
  double cleared_at_ = 0;
  std::optional<Ms> draining_until_;  // the replaced session's last words are awaited until then
  std::string drain_language_;
};

}  // namespace audio_service
