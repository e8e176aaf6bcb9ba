/*
 * Drives SpeechLink along made-up points in time, so connection timing is checked without a socket
 * or a real clock. An update call takes the wanted flag, the grant holder, the language and the
 * current time, and answers with the Action to take. The tests then report what happened through
 * on_open, on_failure or on_closed_by_us, and that report shapes the next answer. stream_status
 * reads the same GrantHolder, so what it says about needing a token has to agree with how the link
 * treats the grant.
 */
#include "core/speech_link.h"

#include <gtest/gtest.h>

namespace audio_service {
namespace {

using Action = SpeechLink::Action;

// expires_at is a point on the test's time line, while max_session is a length counted from the
// opening of a session. Two grants made here with equal contents still count as different ones
// once each is passed to set.
Grant grant(std::optional<Ms> expires_at = std::nullopt, std::optional<Ms> max_session = std::nullopt) {
  return Grant{"temp-key", "eu", "", expires_at, max_session};
}

TEST(SpeechLink, ConnectsOnlyWhenWantedWithAUsableGrant) {
  GrantHolder grants;
  SpeechLink link;
  EXPECT_EQ(link.update(true, grants, "en", Ms(0)), Action::none) << "no grant yet";
  grants.set(grant());
  EXPECT_EQ(link.update(false, grants, "en", Ms(0)), Action::none) << "channel not live";
  EXPECT_EQ(link.update(true, grants, "en", Ms(0)), Action::connect);
  EXPECT_EQ(link.update(true, grants, "en", Ms(10)), Action::none) << "already connecting";
  link.on_open(Ms(20));
  EXPECT_TRUE(link.streaming());
  EXPECT_EQ(link.update(false, grants, "en", Ms(30)), Action::disconnect);
}

TEST(SpeechLink, WithdrawnGrantDisconnectsAtOnce) {
  GrantHolder grants;
  grants.set(grant());
  SpeechLink link;
  link.update(true, grants, "en", Ms(0));
  link.on_open(Ms(0));
  grants.withdraw();
  EXPECT_EQ(link.update(true, grants, "en", Ms(1)), Action::disconnect);
  // The disconnect is asked for once: the link gave up the session when it answered, with no
  // on_closed_by_us needed in between.
  EXPECT_EQ(link.update(true, grants, "en", Ms(2)), Action::none);
}

TEST(SpeechLink, ANewGrantKeepsTheOpenSession) {
  GrantHolder grants;
  grants.set(grant());
  SpeechLink link;
  link.update(true, grants, "en", Ms(0));
  link.on_open(Ms(0));
  grants.set(grant());
  EXPECT_EQ(link.update(true, grants, "en", Ms(1)), Action::none);
}

TEST(SpeechLink, RotatesBeforeTheSessionLimitAndOnLanguageChange) {
  GrantHolder grants;
  grants.set(grant(std::nullopt, Ms(300000)));
  SpeechLink link;
  link.update(true, grants, "en", Ms(0));
  // The session's age counts from this call, not from the connect request at 0. The first check
  // below is 285000 after the request but only 284000 after opening, so it must still answer none.
  link.on_open(Ms(1000));
  EXPECT_EQ(link.update(true, grants, "en", Ms(1000) + Ms(284000)), Action::none);
  EXPECT_EQ(link.update(true, grants, "en", Ms(1000) + Ms(285000)), Action::reconnect);
  // Opening again restarts the age, so at 290001 the session is 1 ms old and only the change from
  // en to fr can explain the reconnect.
  link.on_open(Ms(290000));
  EXPECT_EQ(link.update(true, grants, "fr", Ms(290001)), Action::reconnect);
  // The safety margin depends on the limit: 300000 rotates 15000 early, while 60000 rotates only
  // 6000 early.
  EXPECT_EQ(SpeechLink::rotation_after(Ms(60000)), Ms(54000));
}

TEST(SpeechLink, FailuresBackOffAndRefusedKeysWaitForANewGrant) {
  struct Case {
    LinkFailure failure;
    Ms retry_after;  // when a retry happens with the same grant (0: never)
    bool need_token;
    bool revoked;
  } cases[] = {
      {LinkFailure::network, Ms(1000), false, false},
      {LinkFailure::other, Ms(1000), false, false},
      {LinkFailure::key, Ms(0), true, false},
      {LinkFailure::forbidden, Ms(0), false, true},
  };
  for (const auto& c : cases) {
    GrantHolder grants;
    grants.set(grant());
    SpeechLink link;
    ASSERT_EQ(link.update(true, grants, "en", Ms(0)), Action::connect);
    link.on_failure(c.failure, grants, Ms(100));
    // One channel is live and none is streaming, so the differences between the cases come only
    // from what on_failure recorded for the grant.
    auto status = stream_status({true, false}, {false, false}, grants, Ms(100));
    EXPECT_EQ(status.need_token, c.need_token) << static_cast<int>(c.failure);
    EXPECT_EQ(status.revoked, c.revoked) << static_cast<int>(c.failure);
    // The failure came at 100, so a first delay of 1000 ends at 1100: 1099 is too early in all
    // four cases, and 1100 separates the retried failures from the refused grants.
    EXPECT_EQ(link.update(true, grants, "en", Ms(100) + Ms(999)), Action::none);
    const Action later = link.update(true, grants, "en", Ms(100) + Ms(1000));
    EXPECT_EQ(later, c.retry_after.count() ? Action::connect : Action::none) << static_cast<int>(c.failure);
    if (!c.retry_after.count()) {
      grants.set(grant());
      EXPECT_EQ(link.update(true, grants, "en", Ms(1200)), Action::connect) << "a new grant is tried";
    }
  }
}

TEST(SpeechLink, ARepeatedFailureWaitsLongerAndAnEndedLongSessionReopensAtOnce) {
  GrantHolder grants;
  grants.set(grant());
  SpeechLink link;
  link.update(true, grants, "en", Ms(0));
  link.on_failure(LinkFailure::network, grants, Ms(0));
  ASSERT_EQ(link.update(true, grants, "en", Ms(1000)), Action::connect);
  // No session opened since the first failure, so the delay doubles to 2000 and the next attempt
  // is due at 3000.
  link.on_failure(LinkFailure::network, grants, Ms(1000));
  EXPECT_EQ(link.update(true, grants, "en", Ms(2999)), Action::none);
  ASSERT_EQ(link.update(true, grants, "en", Ms(3000)), Action::connect);
  link.on_open(Ms(3000));
  // The session ran from 3000 to 60000 before the service ended it, which counts as a normal end:
  // the update at the same instant may connect.
  link.on_failure(LinkFailure::ended, grants, Ms(60000));
  EXPECT_EQ(link.update(true, grants, "en", Ms(60000)), Action::connect);
}

TEST(SpeechLink, ASessionTheServiceEndsRightAfterOpeningBacksOff) {
  GrantHolder grants;
  grants.set(grant());
  SpeechLink link;
  Ms now{0};
  ASSERT_EQ(link.update(true, grants, "en", now), Action::connect);
  // The delay doubles from 1000 and is capped at 10000, where 8000 would otherwise have become
  // 16000.
  const Ms expected[] = {Ms(1000), Ms(2000), Ms(4000), Ms(8000), Ms(10000), Ms(10000)};
  for (Ms delay : expected) {
    // Each session lives for only 50 ms. If on_open alone cleared the back-off, every round would
    // wait 1000 and a service that accepts and then drops would be called without pause. First
    // round: opened at 0, ended at 50, refused at 1049, connects at 1050.
    link.on_open(now);
    link.on_failure(LinkFailure::ended, grants, now + Ms(50));
    now += Ms(50);
    EXPECT_EQ(link.update(true, grants, "en", now + delay - Ms(1)), Action::none) << delay.count();
    now += delay;
    ASSERT_EQ(link.update(true, grants, "en", now), Action::connect) << delay.count();
  }
  // A session that then streams for a while starts the back-off afresh.
  link.on_open(now);
  // After 30000 of streaming the retry is due 1000 after the failure, not the 10000 that the loop
  // had reached.
  link.on_failure(LinkFailure::network, grants, now + Ms(30000));
  EXPECT_EQ(link.update(true, grants, "en", now + Ms(31000)), Action::connect);
}

TEST(SpeechLink, ASessionClosedWhileConnectingCanOpenAgain) {
  GrantHolder grants;
  grants.set(grant());
  SpeechLink link;
  ASSERT_EQ(link.update(true, grants, "en", Ms(0)), Action::connect);
  // Without this report the link would still count as connecting and answer none, as the first
  // test shows.
  link.on_closed_by_us();  // for example the microphone was switched off meanwhile
  EXPECT_EQ(link.update(true, grants, "en", Ms(10)), Action::connect);

  link.on_open(Ms(20));
  ASSERT_EQ(link.update(true, grants, "fr", Ms(30)), Action::reconnect);
  // A reconnect takes two steps: the old session is closed and reported here, then the next update
  // asks for the new one. Closing it ourselves is no failure, so no delay applies even at the same
  // instant.
  link.on_closed_by_us();
  EXPECT_EQ(link.update(true, grants, "fr", Ms(30)), Action::connect) << "the replacement session opens";
}

TEST(StreamStatus, ReportsChannelsReadinessAndTokenNeeds) {
  GrantHolder none;
  auto idle = stream_status({false, false}, {false, false}, none, Ms(0));
  EXPECT_FALSE(idle.need_token) << "nothing to stream, nothing needed";
  // With no live channel ready stays false, although no live channel is lacking a stream.
  EXPECT_FALSE(idle.ready);

  auto waiting = stream_status({true, false}, {false, false}, none, Ms(0));
  EXPECT_TRUE(waiting.need_token);
  EXPECT_FALSE(waiting.ready);

  GrantHolder held;
  // The expiry is exclusive: the grant serves at 0 but counts as expired at exactly 1000.
  held.set(grant(Ms(1000)));
  // The first pair says which channels are live, the second which are streaming, each in the order
  // interviewer, candidate. ready needs every live channel to stream.
  auto half = stream_status({true, true}, {true, false}, held, Ms(0));
  EXPECT_TRUE(half.interviewer);
  EXPECT_FALSE(half.candidate);
  EXPECT_FALSE(half.ready) << "the microphone is live but not streaming yet";
  auto both = stream_status({true, true}, {true, true}, held, Ms(0));
  EXPECT_TRUE(both.ready);
  EXPECT_FALSE(both.need_token);
  auto expired = stream_status({true, true}, {false, false}, held, Ms(1000));
  EXPECT_TRUE(expired.need_token) << "an expired grant cannot open the next session";
}

}  // namespace
}  // namespace audio_service
