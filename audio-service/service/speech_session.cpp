/*
 * Runs one speaker's speech connection as a loop between the audio going out and the words coming
 * back. update() asks link_ what to do and opens, drains or ends the session accordingly. Audio
 * enters through send(), is held until the session is open, then leaves as frames from chunker_
 * while clock_ notes when each stretch was captured. Replies enter through on_text(), where
 * assembler_ turns tokens into transcripts stamped through that clock. open() and finish() raise
 * run_, so callbacks carrying an older number are dropped.
 */
#include "service/speech_session.h"

#include <algorithm>
#include <chrono>

#include "core/ui_protocol.h"
#include "halcyra/common/log.h"

namespace audio_service {
namespace {

constexpr const char* component = "speech";
constexpr auto keepalive_after = std::chrono::milliseconds(2500);
// Held while a session opens or the one it replaces gives its last words.
constexpr std::size_t max_waiting_samples = 6 * sample_rate;
constexpr Ms drain_timeout{2500};
// Words heard more than this before a clear belong to the cleared text (the
// UI drops transcripts stamped earlier than that too).
constexpr double stale_before_clear_s = 0.1;

// Wall-clock time, comparable with capture times and with cleared_at_, which are epoch seconds
// too.
double epoch_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Used for deadlines and retry waits, which a change of the system time must not move. The `now`
// given to update() has to come from the same clock, because link_ and draining_until_ are fed
// from both.
Ms steady_now() { return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()); }

// Sorts out refusals that a plain retry would meet again: 402 gives forbidden, while 500 gives
// other.
LinkFailure failure_for_code(int code) {
  if (code == 401) return LinkFailure::key;
  if (code == 402 || code == 403) return LinkFailure::forbidden;
  return LinkFailure::other;
}

// Markers carry no spoken words. on_text() exempts them from its filter for cleared text, so a
// "<fin>" still reaches the drain check.
bool is_marker(const SpeechToken& token) { return token.text == "<end>" || token.text == "<fin>"; }

}  // namespace

SpeechSession::SpeechSession(boost::asio::io_context& io, boost::asio::ssl::context& tls, std::string speaker,
                             std::string default_url, GrantHolder& grants, Events events)
    : io_(io),
      tls_(tls),
      speaker_(std::move(speaker)),
      default_url_(std::move(default_url)),
      grants_(grants),
      events_(std::move(events)) {}

SpeechSession::~SpeechSession() {
  ++run_;
  if (client_) client_->close();
}

// While a drain runs, a wanted channel waits here until the deadline and is then replaced without
// the last words. A channel no longer wanted passes both tests, so link_ can end it without
// waiting.
void SpeechSession::update(bool wanted, const std::string& language, Ms now) {
  if (draining_until_ && wanted && now < *draining_until_) return;
  if (draining_until_ && wanted) {
    common::log::info(component, speaker_ + " speech session gave no last words in time");
    return finish_drain();
  }
  switch (link_.update(wanted, grants_, language, now)) {
    case SpeechLink::Action::none:
      break;
    case SpeechLink::Action::disconnect:
      end(wanted ? "the grant was withdrawn" : "no longer wanted");
      break;
    case SpeechLink::Action::connect:
      open(language);
      break;
    case SpeechLink::Action::reconnect:
      if (client_) return begin_drain(language, now);
      // With no client there are no last words to wait for. The link is reset and asked a second
      // time, so the new session can open in this same call.
      end("replaced by a fresh session");
      if (link_.update(wanted, grants_, language, now) == SpeechLink::Action::connect) open(language);
      break;
  }
}

// Needs a live client_. The buffered rest goes out before the finalize request, so the request
// covers it too. A drain begun at 10000 ms may last until 12500 ms; a "<fin>" token or the
// session's close ends it sooner.
void SpeechSession::begin_drain(const std::string& language, Ms now) {
  std::string rest = chunker_.take_rest();
  if (!rest.empty()) client_->send_audio(std::move(rest));
  client_->send_text(std::string(finalize_json));
  draining_until_ = now + drain_timeout;
  drain_language_ = language;
}

// Audio held during the drain is kept for the next session. The language comes from
// drain_language_ because the callbacks that lead here do not know it.
void SpeechSession::finish_drain() {
  draining_until_.reset();
  finish(std::nullopt, "replaced by a fresh session", true);
  if (link_.update(true, grants_, drain_language_, steady_now()) == SpeechLink::Action::connect) {
    open(drain_language_);
  }
}

// Replaces the link's state alone; client_ and its run stay as they are. With only_if_waiting, a
// link in another phase is left undisturbed.
void SpeechSession::restart_link(bool only_if_waiting) {
  if (!only_if_waiting || link_.phase() == SpeechLink::Phase::waiting) link_ = SpeechLink{};
}

void SpeechSession::open(const std::string& language) {
  // Dereferenced unchecked: open() may be called only after link_ has answered connect, which
  // requires a grant.
  const Grant& grant = *grants_.grant();
  WsUrl url;
  try {
    url = parse_ws_url(grant.ws_url.empty() ? default_url_ : grant.ws_url);
  } catch (const std::invalid_argument& e) {
    common::log::warning(component, speaker_ + " speech service not opened: " + e.what());
    events_.broadcast(out::stt_error(e.what()));
    // Counts as a failed attempt, so link_ decides when to try again.
    link_.on_failure(LinkFailure::other, grants_, steady_now());
    return;
  }
  const std::uint64_t run = ++run_;
  SpeechClient::Events events;
  events.on_open = [this, run] {
    if (run == run_) on_open();
  };
  events.on_text = [this, run](std::string text) { on_text(run, text); };
  events.on_closed = [this, run](LinkFailure failure, std::string detail) { on_closed(run, failure, detail); };
  // Token times count from the start of a session's own stream, so text, bytes and clock positions
  // of the previous one must not carry over.
  assembler_.clear();
  chunker_.clear();
  clock_.reset();
  client_ = connect_speech(io_, tls_, url, grant.token, speech_config_json(grant.token, language), std::move(events));
  common::log::info(component, speaker_ + " speech session connecting to " + url.authority());
}

void SpeechSession::on_open() {
  link_.on_open(steady_now());
  common::log::info(component, speaker_ + " speech session open");
  events_.ui_log("info", "Streaming " + speaker_ + " audio to the speech service");
  // Held audio goes out in arrival order, ahead of anything newer.
  for (const GatedAudio& audio : waiting_audio_) stream(audio);
  waiting_audio_.clear();
  waiting_samples_ = 0;
  events_.status_changed();
}

void SpeechSession::end(const std::string& reason) { finish(std::nullopt, reason); }

// The order matters. Raising run_ first silences whatever close() may report, and emit_final()
// comes before the next open() resets the clock its stamp depends on. A failure makes link_ plan a
// retry; without one the end counts as our own.
void SpeechSession::finish(std::optional<LinkFailure> failure, const std::string& reason, bool keep_waiting_audio) {
  ++run_;  // whatever the old session still reports is ignored
  draining_until_.reset();
  const bool had_session = client_ != nullptr;
  if (had_session) {
    emit_final();
    client_->close();
    client_.reset();
  }
  if (!keep_waiting_audio) {
    waiting_audio_.clear();
    waiting_samples_ = 0;
  }
  chunker_.clear();
  if (failure) {
    link_.on_failure(*failure, grants_, steady_now());
  } else {
    link_.on_closed_by_us();
  }
  if (had_session || failure) common::log::info(component, speaker_ + " speech session ended: " + reason);
}

void SpeechSession::send(GatedAudio audio) {
  if (!client_) return;
  if (link_.streaming() && !draining_until_) return stream(audio);
  waiting_samples_ += audio.samples.size();
  waiting_audio_.push_back(std::move(audio));
  // Drops the oldest audio once more than six seconds are held: 5.9 s plus a new 0.2 s loses the
  // front entry. The newest entry stays even if it alone exceeds the limit.
  while (waiting_samples_ > max_waiting_samples && waiting_audio_.size() > 1) {
    waiting_samples_ -= waiting_audio_.front().samples.size();
    waiting_audio_.pop_front();
  }
}

// The clock counts samples as they are handed over, including bytes that chunker_ still holds back
// for a later frame.
void SpeechSession::stream(const GatedAudio& audio) {
  clock_.sent(audio.samples.size(), audio.captured_at);
  std::string bytes;
  append_s16le(bytes, audio.samples);
  chunker_.push(bytes);
  for (auto& frame : chunker_.take_frames()) {
    client_->send_audio(std::move(frame));
    ++frames_sent_;
  }
}

// Gated audio stops during silence, so an open session can go without any send; this fills the gap
// after 2.5 s.
void SpeechSession::keep_alive() {
  if (client_ && link_.streaming() && std::chrono::steady_clock::now() - client_->last_send() > keepalive_after) {
    client_->send_text(std::string(keepalive_json));
  }
}

void SpeechSession::flush() {
  // During a drain the finalize request has already been sent.
  if (!client_ || !link_.streaming() || draining_until_) return;
  // Send what is still buffered, then ask for everything to be final.
  std::string rest = chunker_.take_rest();
  if (!rest.empty()) client_->send_audio(std::move(rest));
  client_->send_text(std::string(finalize_json));
}

// Drops the words being assembled; cleared_at_ lets on_text() also reject older words that arrive
// later.
void SpeechSession::clear(double cleared_at) {
  cleared_at_ = cleared_at;
  assembler_.clear();
}

double SpeechSession::heard_at(std::optional<double> stream_ms) const {
  if (stream_ms) {
    if (auto at = clock_.captured_at(*stream_ms)) return *at;
  }
  return epoch_seconds();  // a service that gives no times: when we learnt of the words
}

// Turns text that was still provisional into a final transcript, so the end of a session does not
// lose it.
void SpeechSession::emit_final() {
  if (auto final = assembler_.flush()) {
    events_.deliver(out::transcript(speaker_, final->text, true, final->language, heard_at(final->start_ms)));
  }
}

void SpeechSession::on_text(std::uint64_t run, const std::string& text) {
  if (run != run_) return;
  SpeechResponse response;
  try {
    response = parse_speech_response(text);
  } catch (const std::invalid_argument& e) {
    common::log::warning(component, speaker_ + " speech service: " + e.what());
    return;
  }
  if (auto* error = std::get_if<SpeechError>(&response)) {
    common::log::warning(component, speaker_ + " speech service error " + std::to_string(error->code));
    events_.broadcast(out::stt_error(describe_speech_error(*error)));
    // finish() raises run_, so the close that follows the error is not handled as a second
    // failure.
    finish(failure_for_code(error->code), "the speech service reported an error");
    events_.status_changed();
    return;
  }
  auto& tokens = std::get<SpeechTokens>(response);
  // With a clear at 100.0, a word heard at 99.85 is removed and one at 99.95 stays. Tokens without
  // a time stay as well, since nothing shows they are older.
  std::erase_if(tokens.tokens, [&](const SpeechToken& token) {
    return !is_marker(token) && token.start_ms && cleared_at_ > 0 &&
           heard_at(token.start_ms) < cleared_at_ - stale_before_clear_s;
  });
  auto result = assembler_.push(tokens.tokens);
  for (const auto& update : result.updates) {
    auto message = out::transcript(speaker_, update.text, update.is_final, update.language, heard_at(update.start_ms));
    // Provisional text is soon superseded, so it goes just to sockets open now; final text is kept
    // if there are none.
    update.is_final ? events_.deliver(message) : events_.broadcast(message);
  }
  if (result.endpoint) {
    const double stamp = epoch_seconds();
    const double voice = events_.last_voice_at();
    events_.deliver(out::endpoint(speaker_, stamp, voice > 0 ? voice : stamp));
  }
  // Both exits below discard this session, so they come after its transcripts and endpoint are
  // sent. "finished" goes first; on_closed() completes a running drain itself.
  const bool drained =
      draining_until_ && std::ranges::any_of(tokens.tokens, [](const SpeechToken& t) { return t.text == "<fin>"; });
  if (tokens.finished) return on_closed(run, LinkFailure::ended, "session finished");
  if (drained) finish_drain();
}

void SpeechSession::on_closed(std::uint64_t run, LinkFailure failure, const std::string& detail) {
  if (run != run_) return;
  // A refused key or account would refuse the fresh session too, so those failures skip the
  // immediate reopening even during a drain.
  if (draining_until_ && failure != LinkFailure::key && failure != LinkFailure::forbidden) {
    // The replaced session ended after its last words: the fresh one opens at once.
    finish_drain();
    return events_.status_changed();
  }
  finish(failure, detail);
  if (failure == LinkFailure::key) {
    events_.broadcast(out::stt_error("Soniox refused the speech key; a new one is needed."));
  } else if (failure == LinkFailure::forbidden) {
    events_.broadcast(out::stt_error("Soniox refused access for this account."));
  } else {
    events_.ui_log("warn", "Speech stream for " + speaker_ + " closed (" + detail + "); reconnecting");
  }
  events_.status_changed();
}

}  // namespace audio_service
