// Global shortcuts bound by the desktop's shortcut service (a Wayland
// session), against a service that records the request and answers as told.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hotkeys/portal/desktop_registrar.h"
#include "hotkeys/portal/shortcut_binding.h"
#include "platform/fake/fakes.h"

namespace {

using hotkeys::HotkeyEventKind;
using hotkeys::HotkeyReport;
using hotkeys::portal::BindOutcome;
using hotkeys::portal::BoundShortcut;
using hotkeys::portal::PortalShortcut;

// Stands in for the desktop and never answers by itself: a test plays the desktop's part by
// calling the stored callbacks, so it decides when the binding arrives and can look at the state
// before it.
class FakeService : public hotkeys::portal::ShortcutService {
 public:
  void bind(std::vector<PortalShortcut> shortcuts, hotkeys::portal::ServiceCallbacks callbacks) override {
    requests.push_back(std::move(shortcuts));
    this->callbacks = std::move(callbacks);
  }
  std::vector<std::vector<PortalShortcut>> requests;
  hotkeys::portal::ServiceCallbacks callbacks;
};

// Checks a sample of rows in both grab styles. An action used by several rows gets a number from
// its second row on, and such a row's description also carries its combination: row 6 is the
// second "invisible", so it becomes invisible-2 with Ctrl+Alt+H in brackets.
TEST(PortalBinding, EveryRowInTableOrderWithItsTriggerAndAnIdOfItsOwn) {
  struct Case {
    size_t row;
    const char* id;
    const char* description;
    const char* control_alt;
    const char* as_written;
  };
  const Case cases[] = {
      {1, "assist", "Get Cue", "CTRL+ALT+Return", "CTRL+Return"},
      {6, "invisible-2", "Invisible Mode (Ctrl+Alt+H)", "CTRL+ALT+h", "CTRL+h"},
      {9, "shortcuts", "Show the shortcuts", "CTRL+ALT+slash", "CTRL+slash"},
      {12, "autofollow", "Auto-follow", "CTRL+ALT+SHIFT+a", "CTRL+SHIFT+a"},
      {17, "move-up", "Move the overlay up", "CTRL+ALT+SHIFT+Up", "CTRL+SHIFT+Up"},
      {20, "zoom-in", "Larger text", "CTRL+ALT+equal", "CTRL+equal"},
      {22, "zoom-reset", "Default text size", "CTRL+ALT+0", "CTRL+0"},
      {23, "zoom-in-2", "Larger text (Ctrl+Alt+Shift+=)", "CTRL+ALT+SHIFT+equal", "CTRL+SHIFT+equal"},
      // The keypad rows keep Control alone, as the X11 grabs do.
      {24, "zoom-in-3", "Larger text (Ctrl+Num+)", "CTRL+KP_Add", "CTRL+KP_Add"},
      {25, "zoom-out-2", "Smaller text (Ctrl+Num-)", "CTRL+KP_Subtract", "CTRL+KP_Subtract"},
  };
  const std::vector<PortalShortcut> control_alt = hotkeys::portal::bind_request(hotkeys::GrabStyle::control_alt);
  const std::vector<PortalShortcut> as_written = hotkeys::portal::bind_request(hotkeys::GrabStyle::as_written);
  ASSERT_EQ(control_alt.size(), 25u);
  // A set drops duplicates, so 25 entries prove that no two rows share an id.
  std::set<std::string> ids;
  for (const PortalShortcut& s : control_alt) ids.insert(s.id);
  EXPECT_EQ(ids.size(), 25u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(control_alt[c.row - 1].id, c.id);
    EXPECT_EQ(control_alt[c.row - 1].description, c.description);
    EXPECT_EQ(control_alt[c.row - 1].preferred_trigger, c.control_alt);
    EXPECT_EQ(as_written[c.row - 1].preferred_trigger, c.as_written);
    const hotkeys::Shortcut* row = hotkeys::portal::row_for_shortcut_id(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, c.row);
  }
  // Rows 20, 23 and 24 are the only zoom-in rows, so the numbering ends at zoom-in-3.
  EXPECT_EQ(hotkeys::portal::row_for_shortcut_id("zoom-in-4"), nullptr);
  EXPECT_EQ(hotkeys::portal::row_for_shortcut_id(""), nullptr);
}

// Registers once in SetUp, so a test starts with one bind request sent and no answer yet. The
// registrar is given the service and the registry at construction and therefore comes after them
// in the member order.
class DesktopRegistration : public testing::Test {
 protected:
  fake::Window main;
  fake::WindowRegistry windows;
  fake::Emitter emitter;
  int exits = 0;
  FakeService service;
  hotkeys::ReportRegistry registry;
  hotkeys::portal::DesktopRegistrar registrar{service, registry, hotkeys::GrabStyle::control_alt};

  void SetUp() override {
    windows.windows["main"] = &main;
    registrar.register_all({&windows, &emitter, [this] { ++exits; }});
  }
  std::vector<std::string> shortcut_events() const {
    std::vector<std::string> payloads;
    for (const auto& e : emitter.events()) payloads.push_back(e.name + ":" + e.payload.get<std::string>());
    return payloads;
  }
};

// The answer names two of the table's rows and one id that is not in the table. The named rows
// become registered with the desktop's trigger text beside the shell's own combination, and the
// unknown id adds no row: the list stays at 25.
TEST_F(DesktopRegistration, TheReportWaitsForTheDesktopThenShowsWhatItBound) {
  ASSERT_EQ(service.requests.size(), 1u);
  EXPECT_TRUE(registry.reports().empty());

  service.callbacks.bound(
      BindOutcome{true, {{"assist", "Super+Return"}, {"invisible-2", "Ctrl+Alt+H"}, {"not-ours", "Ctrl+X"}}, {}});

  const std::vector<HotkeyReport> reports = registry.reports();
  ASSERT_EQ(reports.size(), 25u);
  EXPECT_EQ(reports[0], (HotkeyReport{"assist", "Ctrl+Alt+Enter", true, 0, true, "Super+Return"}));
  EXPECT_EQ(reports[5], (HotkeyReport{"invisible", "Ctrl+Alt+H", true, 0, true, "Ctrl+Alt+H"}));
  // A row the desktop left out is not registered, with the Wayland status.
  EXPECT_EQ(
      reports[1],
      (HotkeyReport{"mic", "Ctrl+Alt+M", false, static_cast<uint32_t>(hotkeys::kStatusWaylandSession), false, {}}));

  // The user picks another trigger in the desktop's settings.
  service.callbacks.changed({{"assist", "Ctrl+Alt+G"}});
  // The change names only assist, so row 6 at index 5 keeps the trigger it was bound with.
  EXPECT_EQ(registry.reports()[0].desktop_trigger, "Ctrl+Alt+G");
  EXPECT_EQ(registry.reports()[5].desktop_trigger, "Ctrl+Alt+H");
}

// A refused binding still fills the list, one failed row per shortcut, so a reader can tell it
// from an answer that has not come.
TEST_F(DesktopRegistration, WithoutTheDesktopsBindingEveryRowSaysSo) {
  service.callbacks.bound(BindOutcome{false, {}, "No such interface"});
  const std::vector<HotkeyReport> reports = registry.reports();
  ASSERT_EQ(reports.size(), 25u);
  for (const HotkeyReport& r : reports) {
    EXPECT_FALSE(r.registered) << r.combo;
    EXPECT_EQ(r.error_code, static_cast<uint32_t>(hotkeys::kStatusWaylandSession)) << r.combo;
    EXPECT_FALSE(r.desktop_bound) << r.combo;
  }
  EXPECT_EQ(reports[13].combo, "Ctrl+Alt+Q");
}

// Presses are ignored and releases act. Only assist was named in the binding, yet releases of
// invisible-2 and move-up act as well, so the id alone decides; an id outside the table does
// nothing.
TEST_F(DesktopRegistration, ShortcutsActWhenReleased) {
  service.callbacks.bound(BindOutcome{true, {{"assist", "Ctrl+Alt+Return"}}, {}});
  main.position = {100, 200};

  service.callbacks.key("assist", HotkeyEventKind::pressed);
  EXPECT_TRUE(shortcut_events().empty());
  service.callbacks.key("assist", HotkeyEventKind::released);
  service.callbacks.key("invisible-2", HotkeyEventKind::released);
  service.callbacks.key("move-up", HotkeyEventKind::released);
  service.callbacks.key("someone-elses", HotkeyEventKind::released);
  EXPECT_EQ(shortcut_events(), (std::vector<std::string>{"halcyra-shortcut:assist", "halcyra-shortcut:invisible",
                                                         "halcyra-shortcut:move-up"}));
  // One step up takes 45 from y: 200 - 45 = 155.
  EXPECT_EQ(main.position, (platform::Position{100, 155}));

  // kill-2 is row 15. It ends the program without an event, so the count stays at the three sent
  // before.
  service.callbacks.key("kill-2", HotkeyEventKind::released);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(shortcut_events().size(), 3u);
}

TEST_F(DesktopRegistration, ASecondRegistrationAsksNoMore) {
  registrar.register_all({&windows, &emitter, {}});
  EXPECT_EQ(service.requests.size(), 1u);
}

}  // namespace
