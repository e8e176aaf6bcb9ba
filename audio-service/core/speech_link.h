// When each channel connects to the speech service, with which grant, and
// what the UI is told about it. Time is passed in so tests can drive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "halcyra/common/backoff.h"

namespace audio_service {

using Ms = std::chrono::milliseconds;

struct Grant {
  std::string token;
  std::string region;
  std::string ws_url;  // empty: the configured default
  std::optional<Ms> expires_at;
  std::optional<Ms> max_session;
};

// The grant the UI pushed last, shared by both channels.
class GrantHolder {
 public:
  void set(Grant grant);
  // An empty "set_token": stop using the old grant at once.
  void withdraw();
  // The speech service refused the key: a fresh one is needed.
  void mark_rejected() { rejected_ = true; }
  // The speech service refused access itself (payment, permission).
  void mark_revoked() { revoked_ = true; }

  bool usable(Ms now) const;
  bool held() const { return grant_.has_value(); }
  bool revoked() const { return revoked_; }
  const std::optional<Grant>& grant() const { return grant_; }
  std::uint64_t generation() const { return generation_; }

 private:
  std::optional<Grant> grant_;
  bool rejected_ = false;
  bool revoked_ = false;
  std::uint64_t generation_ = 0;
};

enum class LinkFailure {
  network,    // could not connect, or the connection broke
  ended,      // the service closed a session that had been streaming
  key,        // the key was refused (expired or invalid)
  forbidden,  // access refused for the account
  other,      // any other error the service reported
};

class SpeechLink {
 public:
  enum class Phase { idle, connecting, streaming, waiting };
  enum class Action { none, connect, disconnect, reconnect };

  // `wanted`: the channel captures and a UI socket listens. After `reconnect`
  // the caller closes the session (on_closed_by_us) and updates again.
  Action update(bool wanted, const GrantHolder& grants, const std::string& language, Ms now);
  void on_open(Ms now);
  void on_failure(LinkFailure failure, GrantHolder& grants, Ms now);
  // The connection was closed on our side; the next update may open a new one.
  void on_closed_by_us();

  Phase phase() const { return phase_; }
  bool streaming() const { return phase_ == Phase::streaming; }
  // When a session of this length must be replaced by a fresh one.
  static Ms rotation_after(Ms max_session);

 private:
  // Retries after 1, 2, 4, 8, then every 10 s. Only a session that streamed
  // for a while counts as a success, so a service that accepts and then closes
  // at once is not reopened in a tight loop.
  static constexpr Ms first_retry{1000};
  static constexpr Ms retry_ceiling{10000};
  static constexpr Ms stable_session{10000};

  Action start(const GrantHolder& grants, const std::string& language);
  Phase phase_ = Phase::idle;
  Ms connected_at_{0};
  Ms retry_at_{0};
  common::Backoff backoff_{first_retry, retry_ceiling};
  std::uint64_t generation_ = 0;  // grant generation of the current connection
  std::optional<Ms> max_session_;
  std::string language_;
};

struct StreamStatus {
  bool interviewer = false;
  bool candidate = false;
  bool ready = false;
  bool revoked = false;
  bool need_token = false;
  bool operator==(const StreamStatus&) const = default;
};

struct ChannelView {
  bool wanted = false;
  bool streaming = false;
};

StreamStatus stream_status(const ChannelView& interviewer, const ChannelView& candidate, const GrantHolder& grants,
                           Ms now);

}  // namespace audio_service
