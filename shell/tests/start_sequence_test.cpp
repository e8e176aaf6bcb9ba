#include "app/start_sequence.h"

#include <gtest/gtest.h>

#include "platform/fake/fakes.h"

namespace {

TEST(StartSequence, RunsEveryStepInOrderAndShowsThePlacedOverlay) {
  fake::Window main;
  main.primary = platform::Monitor{{0, 0}, {2560, 1440}, 2.0};
  main.outer = {1720, 1220};
  fake::WindowRegistry windows;
  windows.windows["main"] = &main;

  std::vector<std::string> order;
  auto record = [&](std::string name) { return [&order, name] { order.push_back(name); }; };
  app::StartSteps steps{record("supervisor"), record("shortcuts"), record("load"), record("apply"), record("verifier")};
  app::setup(windows, steps);

  EXPECT_EQ(order, (std::vector<std::string>{"supervisor", "shortcuts", "load", "apply", "apply", "verifier"}));
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.on_top);
  EXPECT_FALSE(main.focusable);
  EXPECT_TRUE(main.skip_taskbar);
  EXPECT_EQ(main.position, (platform::Position{420, 48}));

  // Placement happens before and after showing.
  auto show = std::find(main.calls.begin(), main.calls.end(), "show");
  ASSERT_NE(show, main.calls.end());
  EXPECT_NE(std::find(main.calls.begin(), show, "set_position"), show);
  EXPECT_NE(std::find(show, main.calls.end(), "set_position"), main.calls.end());
}

TEST(StartSequence, FailingStepsAndAMissingWindowDoNotStopTheRest) {
  fake::WindowRegistry windows;  // no "main"
  std::vector<std::string> order;
  app::StartSteps steps;
  steps.start_supervisor = [&] {
    order.push_back("supervisor");
    throw std::runtime_error("boom");
  };
  steps.register_shortcuts = [&] { order.push_back("shortcuts"); };
  steps.start_capture_verifier = [&] { order.push_back("verifier"); };
  app::setup(windows, steps);
  EXPECT_EQ(order, (std::vector<std::string>{"supervisor", "shortcuts", "verifier"}));

  fake::Window main;
  main.fail = {"show", "always_on_top(true)", "set_position"};
  windows.windows["main"] = &main;
  EXPECT_NO_THROW(app::setup(windows, steps));
  EXPECT_TRUE(main.skip_taskbar);
}

}  // namespace
