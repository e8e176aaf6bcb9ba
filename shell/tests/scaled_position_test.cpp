#include "platform/scaled_position.h"

#include <gtest/gtest.h>

namespace {

using platform::Position;

// A toolkit window in logical units, moved the way move_window and the move
// shortcuts do: read the physical position, add, set.
struct ScaledWindow {
  int scale;
  Position logical;
  platform::ScaledPosition position;

  Position physical() const { return position.to_physical(logical, scale); }
  void move_by(int dx, int dy) {
    Position p = physical();
    logical = position.to_logical({p.x + dx, p.y + dy}, scale);
  }
};

TEST(ScaledPosition, MovesAtScaleTwoNeitherLoseNorDoubleAPixel) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> moves;
    Position physical;  // from (200, 100)
  };
  const Case cases[] = {
      {"plus_one_twice", {{1, 0}, {1, 0}}, {202, 100}},
      {"minus_one", {{-1, 0}}, {199, 100}},
      {"minus_one_twice", {{0, -1}, {0, -1}}, {200, 98}},
      {"nudge_right", {{45, 0}}, {245, 100}},
      {"nudge_left", {{-45, 0}}, {155, 100}},
      {"nudge_down_and_up", {{0, 45}, {0, -45}}, {200, 100}},
      {"past_zero", {{-201, -101}}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScaledWindow w{2, {100, 50}, {}};
    for (auto [dx, dy] : c.moves) w.move_by(dx, dy);
    EXPECT_EQ(w.physical(), c.physical);
    // The window itself stands on the logical pixel at or left of it.
    EXPECT_EQ(w.logical,
              (Position{c.physical.x >= 0 ? c.physical.x / 2 : -1, c.physical.y >= 0 ? c.physical.y / 2 : -1}));
  }
}

TEST(ScaledPosition, AWindowMovedElsewhereReportsWhereItIs) {
  ScaledWindow w{2, {100, 50}, {}};
  w.move_by(1, 0);
  w.logical = {300, 300};  // the user dragged it
  EXPECT_EQ(w.physical(), (Position{600, 600}));
  ScaledWindow single{1, {10, 10}, {}};
  single.move_by(-45, 45);
  EXPECT_EQ(single.physical(), (Position{-35, 55}));
}

}  // namespace
