#include "screenshot/compose.h"

#include <gtest/gtest.h>

#include "screenshot/own_windows.h"

namespace screenshot {
namespace {

constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{0, 0, 255, 255};
constexpr Pixel black{0, 0, 0, 255};
constexpr Pixel grey{100, 100, 100, 255};

Layer layer(Rect frame, Pixel fill, bool own = false) {
  return {frame, Image(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), fill), own};
}

// A 10x4 screen: a green window at x 0..5, an own red window on top of it at
// x 4..8, the rest desktop (blue in `screen`).
struct Desk {
  Image screen{10, 4, blue};
  std::vector<Layer> stack;
  Desk() {
    stack.push_back(layer({0, 0, 6, 4}, green));
    stack.push_back(layer({4, 0, 4, 4}, {}, true));
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 10; ++x) screen.at(x, y) = x < 4 ? green : x < 8 ? red : blue;
  }
};

TEST(LeaveOutOwnWindows, RepaintsOwnFramesFromTheWindowsBelowAndTheBackground) {
  Desk desk;
  Image out = leave_out_own_windows(desk.screen, Image(10, 4, grey), desk.stack);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      Pixel expected = x < 6 ? green : x < 8 ? grey : blue;  // outside own frames the screen is kept
      EXPECT_EQ(out.at(x, y), expected);
    }
  }
}

TEST(LeaveOutOwnWindows, WindowsAboveTheOwnWindowStayOnTopAndUnknownBackgroundIsBlack) {
  Desk desk;
  desk.stack.push_back(layer({7, 1, 3, 2}, blue));  // above the own window
  Image out = leave_out_own_windows(desk.screen, Image(), desk.stack);
  EXPECT_EQ(out.at(5, 0), green);
  EXPECT_EQ(out.at(6, 0), black);
  EXPECT_EQ(out.at(7, 1), blue);
  EXPECT_EQ(out.at(7, 0), black);
}

TEST(LeaveOutOwnWindows, NothingChangesWithoutOwnWindowsAndFramesOffScreenAreClipped) {
  Desk desk;
  desk.stack[1].own = false;
  desk.stack[1].content = Image(4, 4, red);
  EXPECT_EQ(leave_out_own_windows(desk.screen, Image(), desk.stack).pixels, desk.screen.pixels);

  std::vector<Layer> off{layer({-3, -3, 5, 5}, {}, true), layer({8, 2, 10, 10}, {}, true)};
  Image out = leave_out_own_windows(Image(10, 4, red), Image(), off);
  EXPECT_EQ(out.at(1, 1), black);
  EXPECT_EQ(out.at(2, 2), red);
  EXPECT_EQ(out.at(9, 3), black);
}

TEST(LeaveOutOwnWindows, TranslucentWindowsBlendOverWhatIsBelow) {
  std::vector<Layer> stack{layer({0, 0, 2, 1}, {0, 0, 128, 128}), layer({0, 0, 2, 1}, {}, true)};
  Image out = leave_out_own_windows(Image(2, 1, red), Image(2, 1, {200, 0, 0, 255}), stack);
  EXPECT_EQ(out.at(0, 0), (Pixel{100, 0, 128, 255}));
}

TEST(ResizeByArea, AveragesTheCoveredPixels) {
  Image source(4, 2, black);
  source.at(0, 0) = source.at(1, 0) = source.at(0, 1) = source.at(1, 1) = Pixel{200, 100, 40, 255};
  source.at(2, 0) = Pixel{255, 255, 255, 255};
  Image out = resize_by_area(source, 2, 1);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.at(0, 0), (Pixel{200, 100, 40, 255}));
  EXPECT_EQ(out.at(1, 0), (Pixel{64, 64, 64, 255}));
  EXPECT_EQ(resize_by_area(source, 4, 2).pixels, source.pixels);
  Image odd = resize_by_area(Image(1847 * 2 + 1, 3, red), 1847, 1);
  EXPECT_EQ(odd.pixels.size(), 1847u);
  EXPECT_EQ(odd.at(1846, 0), red);
}

TEST(IsOwnWindow, ByWindowClassOrByTheParentProcessOnThisHost) {
  const OwnApp app{"ai.halcyra.glass", "HalcyraGlass", 4242, "desk"};
  struct Case {
    const char* what;
    WindowIdentity window;
    bool own;
  };
  const Case cases[] = {
      {"instance is the bundle id", {"ai.halcyra.glass", "Other", std::nullopt, ""}, true},
      {"class capitalised by the toolkit", {"x", "Ai.halcyra.glass", 1, "elsewhere"}, true},
      {"class is the executable name", {"halcyraglass", "Halcyraglass", std::nullopt, ""}, true},
      {"pid of the parent on this host", {"xterm", "XTerm", 4242, "desk"}, true},
      {"pid of the parent, host unknown", {"", "", 4242, ""}, true},
      {"same pid on another host", {"", "", 4242, "remote"}, false},
      {"other process", {"firefox", "Firefox", 4243, "desk"}, false},
      {"name only contains the bundle id", {"ai.halcyra.glass.capture", "", std::nullopt, ""}, false},
      {"no properties at all", {"", "", std::nullopt, ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_window(c.window, app), c.own) << c.what;
  // A helper orphaned to init must not treat init's windows as the app's.
  EXPECT_FALSE(is_own_window({"", "", 1, ""}, {"ai.halcyra.glass", "HalcyraGlass", 1, "desk"}));
}

}  // namespace
}  // namespace screenshot
