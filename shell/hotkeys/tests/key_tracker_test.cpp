/*
 * Feeds key presses and releases to a KeyTracker and checks which of them start or end a hot key.
 * Each sequence runs on a new tracker with the same three grabs, and run() turns the answers into
 * "+id" and "-id" marks that are compared as one list, so order and repeats count too.
 */
#include <gtest/gtest.h>
// After gtest: X.h defines None, which gtest uses as a name.
#include <X11/X.h>

#include "hotkeys/x11/key_tracker.h"

#include <string>
#include <vector>

namespace {

using hotkeys::HotkeyId;
using hotkeys::x11::KeyTracker;

constexpr unsigned kEnter = 36;
constexpr unsigned kQ = 24;
constexpr unsigned kA = 38;

struct KeyEvent {
  bool press;
  unsigned keycode;
  unsigned state = 0;
};

struct SequenceCase {
  const char* name;
  std::vector<KeyEvent> events;
  // One entry per event that started or ended a hot key: "+id" or "-id".
  std::vector<std::string> expected;
};

// The tracker sees an event's state on a press only; a release passes just the key code, so the
// state written in a release row cannot affect the result.
std::vector<std::string> run(KeyTracker& tracker, const std::vector<KeyEvent>& events) {
  std::vector<std::string> out;
  for (const KeyEvent& e : events) {
    std::optional<HotkeyId> id = e.press ? tracker.press(e.keycode, e.state) : tracker.release(e.keycode);
    if (id) out.push_back((e.press ? "+" : "-") + std::to_string(id->id));
  }
  return out;
}

class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, StartAndEndHotKeys) {
  KeyTracker tracker;
  // These are Caps Lock and, on the usual X layout, Num Lock: with both bits ignored, a press with
  // Control, Lock and Mod2 counts as Control alone.
  tracker.set_ignored_modifiers(LockMask | Mod2Mask);
  tracker.add({{1, 1}, kEnter, ControlMask});
  tracker.add({{1, 14}, kQ, ControlMask});
  tracker.add({{1, 15}, kQ, ControlMask | ShiftMask});
  EXPECT_EQ(run(tracker, GetParam().events), GetParam().expected);
}

// Repeats of a held key give one start, and a release ends the hot key its press started even
// after Control was let go. Button bits do not spoil a match, but an extra Mod1 does. Q has two
// grabs, and Shift decides between 14 and 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySequences,
    testing::Values(
        SequenceCase{"press_release", {{true, kEnter, ControlMask}, {false, kEnter, ControlMask}}, {"+1", "-1"}},
        SequenceCase{"held_key_repeats_once",
                     {{true, kEnter, ControlMask},
                      {true, kEnter, ControlMask},
                      {true, kEnter, ControlMask},
                      {false, kEnter, ControlMask}},
                     {"+1", "-1"}},
        SequenceCase{"control_let_go_first", {{true, kEnter, ControlMask}, {false, kEnter, 0}}, {"+1", "-1"}},
        SequenceCase{"caps_and_num_lock_on",
                     {{true, kEnter, ControlMask | LockMask | Mod2Mask}, {false, kEnter, ControlMask}},
                     {"+1", "-1"}},
        SequenceCase{
            "mouse_button_held", {{true, kEnter, ControlMask | Button1Mask}, {false, kEnter, 0}}, {"+1", "-1"}},
        SequenceCase{"no_modifier", {{true, kEnter, 0}, {false, kEnter, 0}}, {}},
        SequenceCase{"extra_alt", {{true, kEnter, ControlMask | Mod1Mask}, {false, kEnter, 0}}, {}},
        SequenceCase{"shift_picks_the_other_row",
                     {{true, kQ, ControlMask | ShiftMask}, {false, kQ, ControlMask | ShiftMask}},
                     {"+15", "-15"}},
        SequenceCase{"ungrabbed_key", {{true, kA, ControlMask}, {false, kA, ControlMask}}, {}},
        SequenceCase{"release_without_press", {{false, kEnter, ControlMask}}, {}},
        SequenceCase{"two_keys_overlapping",
                     {{true, kEnter, ControlMask},
                      {true, kQ, ControlMask},
                      {false, kEnter, ControlMask},
                      {false, kQ, ControlMask}},
                     {"+1", "+14", "-1", "-14"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Removing a hot key in mid-press must drop the held state as well, or the later release would end
// a hot key that is no longer registered. The second remove returns nothing because the first took
// the only entry.
TEST(KeyTracker, RemovingAHotKeyForgetsAPressInProgress) {
  KeyTracker tracker;
  tracker.add({{1, 1}, kEnter, ControlMask});
  ASSERT_TRUE(tracker.press(kEnter, ControlMask));
  EXPECT_EQ(tracker.remove({1, 1}).size(), 1u);
  EXPECT_FALSE(tracker.release(kEnter));
  EXPECT_FALSE(tracker.holds(kEnter, ControlMask));
  EXPECT_TRUE(tracker.remove({1, 1}).empty());
}

}  // namespace
