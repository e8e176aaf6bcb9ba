#include "app/window_events.h"

#include <gtest/gtest.h>

#include "platform/fake/fakes.h"

namespace {

using app::WindowEvent;

TEST(WindowEvents, CloseRequestOnMainIsCancelledAndAnnouncedEachTime) {
  fake::Emitter emitter;
  app::WindowEventHooks hooks;
  EXPECT_TRUE(app::on_window_event("main", WindowEvent::close_requested, emitter, hooks));
  EXPECT_TRUE(app::on_window_event("main", WindowEvent::close_requested, emitter, hooks));
  auto events = emitter.named("halcyra-close-requested");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].payload.is_null());

  EXPECT_FALSE(app::on_window_event("other", WindowEvent::close_requested, emitter, hooks));
  EXPECT_EQ(emitter.events().size(), 2u);
}

TEST(WindowEvents, GeometryChangesReapplyOnlyWhileExclusionIsRequested) {
  fake::Emitter emitter;
  bool requested = false;
  int reapplied = 0;
  app::WindowEventHooks hooks{[&] { return requested; }, [&] { ++reapplied; }, {}};
  for (auto e : {WindowEvent::resized, WindowEvent::moved, WindowEvent::scale_factor_changed,
                 WindowEvent::theme_changed, WindowEvent::focused, WindowEvent::file_drop})
    app::on_window_event("main", e, emitter, hooks);
  EXPECT_EQ(reapplied, 0);
  requested = true;
  for (auto e : {WindowEvent::resized, WindowEvent::moved, WindowEvent::scale_factor_changed,
                 WindowEvent::theme_changed, WindowEvent::focused, WindowEvent::file_drop})
    app::on_window_event("main", e, emitter, hooks);
  EXPECT_EQ(reapplied, 4);
}

TEST(WindowEvents, DestroyingMainShutsDown) {
  fake::Emitter emitter;
  int shutdowns = 0;
  app::WindowEventHooks hooks{{}, {}, [&] { ++shutdowns; }};
  app::on_window_event("other", WindowEvent::destroyed, emitter, hooks);
  EXPECT_EQ(shutdowns, 0);
  app::on_window_event("main", WindowEvent::destroyed, emitter, hooks);
  EXPECT_EQ(shutdowns, 1);
}

}  // namespace
