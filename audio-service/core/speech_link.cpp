/*
 * Decides when a channel's connection opens, closes, rotates or waits, as a state machine that
 * does no I/O itself. update() weighs the phase against the wish, the grant and the clock and
 * returns an Action; the caller carries it out and reports back through on_open, on_failure or
 * on_closed_by_us. The grant's generation ties a failure to the grant that was in use.
 */
#include "core/speech_link.h"

#include <algorithm>

namespace audio_service {

void GrantHolder::set(Grant grant) {
  grant_ = std::move(grant);
  rejected_ = false;
  revoked_ = false;
  // The new number keeps a late failure under the previous grant from marking this one.
  ++generation_;
}

void GrantHolder::withdraw() {
  grant_.reset();
  rejected_ = false;
  revoked_ = false;
  ++generation_;
}

bool GrantHolder::usable(Ms now) const {
  if (!grant_ || rejected_ || revoked_ || grant_->token.empty()) return false;
  return !grant_->expires_at || now < *grant_->expires_at;
}

// A 60 s session gets a 6 s margin and rotates at 54 s; from 150 s up the margin stays at 15 s.
Ms SpeechLink::rotation_after(Ms max_session) {
  // Leave room to open the next session before the service ends this one.
  const Ms margin = std::min(Ms(15000), max_session / 10);
  return max_session - margin;
}

SpeechLink::Action SpeechLink::start(const GrantHolder& grants, const std::string& language) {
  phase_ = Phase::connecting;
  generation_ = grants.generation();
  // Dereferences the grant, so callers check usable() first.
  max_session_ = grants.grant()->max_session;
  language_ = language;
  return Action::connect;
}

SpeechLink::Action SpeechLink::update(bool wanted, const GrantHolder& grants, const std::string& language, Ms now) {
  const bool live = phase_ == Phase::connecting || phase_ == Phase::streaming;
  const bool grant_gone = !grants.held() || grants.revoked();
  if (live && (!wanted || grant_gone)) {
    phase_ = Phase::idle;
    return Action::disconnect;
  }
  // Falls into the idle check below, so a due retry connects in this same call.
  if (phase_ == Phase::waiting && (!wanted || now >= retry_at_)) phase_ = Phase::idle;
  if (phase_ == Phase::idle) {
    return wanted && grants.usable(now) ? start(grants, language) : Action::none;
  }
  if (phase_ == Phase::streaming) {
    const bool rotate = max_session_ && now - connected_at_ >= rotation_after(*max_session_);
    // An expired or rejected grant does not stop a running session; only its replacement waits for
    // a usable one.
    if ((rotate || language != language_) && grants.usable(now)) {
      start(grants, language);
      return Action::reconnect;
    }
  }
  return Action::none;
}

void SpeechLink::on_open(Ms now) {
  phase_ = Phase::streaming;
  connected_at_ = now;
}

void SpeechLink::on_failure(LinkFailure failure, GrantHolder& grants, Ms now) {
  const bool same_grant = generation_ == grants.generation();
  if (failure == LinkFailure::key && same_grant) grants.mark_rejected();
  if (failure == LinkFailure::forbidden && same_grant) grants.mark_revoked();
  // Must be read before phase_ becomes waiting, or no session would count as stable.
  const bool stable = phase_ == Phase::streaming && now - connected_at_ >= stable_session;
  if (stable) backoff_.reset();
  // The normal end of a long session is replaced at once; anything else waits.
  retry_at_ = failure == LinkFailure::ended && stable ? now : now + backoff_.next();
  phase_ = Phase::waiting;
}

void SpeechLink::on_closed_by_us() { phase_ = Phase::idle; }

StreamStatus stream_status(const ChannelView& interviewer, const ChannelView& candidate, const GrantHolder& grants,
                           Ms now) {
  StreamStatus status;
  status.interviewer = interviewer.streaming;
  status.candidate = candidate.streaming;
  const bool any_wanted = interviewer.wanted || candidate.wanted;
  status.ready =
      any_wanted && (!interviewer.wanted || interviewer.streaming) && (!candidate.wanted || candidate.streaming);
  status.revoked = grants.revoked();
  // After a refusal of access only revoked is reported, not a request for a token.
  status.need_token = any_wanted && !grants.revoked() && !grants.usable(now);
  return status;
}

}  // namespace audio_service
