#include "app/placement.h"

#include <gtest/gtest.h>

#include "platform/fake/fakes.h"

namespace {

struct PlacementCase {
  const char* name;
  platform::Monitor display;
  platform::Size window;
  platform::Position expected;
};

class PlacementRule : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementRule, PutsTheWindowAtTopCentre) {
  const auto& c = GetParam();
  EXPECT_EQ(app::placement_for(c.display, c.window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PlacementRule,
    testing::Values(
        PlacementCase{"retina_2560", {{0, 0}, {2560, 1600}, 2.0}, {1720, 1220}, {420, 48}},
        PlacementCase{"left_of_primary", {{-1440, 0}, {1440, 900}, 1.0}, {860, 610}, {-1440 + 290, 24}},
        PlacementCase{"odd_width_truncates", {{0, 0}, {1921, 1080}, 1.0}, {860, 610}, {530, 24}},
        PlacementCase{"wider_than_display_truncates_towards_zero", {{0, 0}, {800, 600}, 1.0}, {861, 610}, {-30, 24}},
        PlacementCase{"half_rounds_away_from_zero", {{0, 100}, {1000, 800}, 1.0625}, {800, 600}, {100, 126}},
        PlacementCase{"fractional_scale", {{0, 0}, {2880, 1800}, 1.5}, {1290, 915}, {795, 36}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceMainWindow, FallsBackToTheCurrentDisplayAndThenStaysPut) {
  fake::Window w;
  w.primary.reset();
  w.current = platform::Monitor{{100, 0}, {1000, 800}, 1.0};
  w.position = {5, 5};
  app::place_main_window(w);
  EXPECT_EQ(w.position, (platform::Position{100 + 70, 24}));

  fake::Window lost;
  lost.primary.reset();
  lost.current.reset();
  lost.position = {7, 9};
  app::place_main_window(lost);
  EXPECT_EQ(lost.position, (platform::Position{7, 9}));
}

TEST(PlaceMainWindow, UnreadableSizeOrFailingMoveLeavesTheWindow) {
  fake::Window w;
  w.position = {3, 4};
  w.fail = {"outer_size"};
  app::place_main_window(w);
  EXPECT_EQ(w.position, (platform::Position{3, 4}));

  w.fail = {"set_position"};
  EXPECT_NO_THROW(app::place_main_window(w));
}

}  // namespace
