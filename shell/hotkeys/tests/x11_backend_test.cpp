// The X11 backend against a real X server: run under scripts/with-xvfb.sh,
// which gives this program a private display. Keys are typed through XTest
// on a connection of the test's own, as a user at the keyboard would.
#include <gtest/gtest.h>
// After gtest: X.h defines None, which gtest uses as a name.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/dispatcher.h"
#include "hotkeys/module.h"
#include "hotkeys/registration.h"
#include "hotkeys/shortcut_table.h"
#include "hotkeys/x11/x11_hotkey_backend.h"
#include "platform/fake/fakes.h"

namespace {

using namespace std::chrono_literals;
using hotkeys::HotkeyEventKind;
using hotkeys::HotkeyId;
using hotkeys::kSignature;
using hotkeys::x11::X11HotkeyBackend;

bool services_required() {
  const char* v = std::getenv("HALCYRA_REQUIRE_SERVICES");
  return v != nullptr && std::string(v) == "1";
}

// Runs the GLib loop, where the backend reads its events, for a while.
void pump_for(std::chrono::milliseconds span) {
  auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

// Holds one connection for the whole program: an X server resets when its
// last client leaves, and a test connecting during that reset is refused.
class KeepDisplayOpen : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    display_ = name != nullptr ? XOpenDisplay(name) : nullptr;
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
};

const testing::Environment* const kKeepDisplayOpen = testing::AddGlobalTestEnvironment(new KeepDisplayOpen);

struct Key {
  KeySym sym;
  bool down;
};

class X11Hotkeys : public testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    keyboard_ = name != nullptr ? XOpenDisplay(name) : nullptr;
    if (keyboard_ == nullptr) {
      if (services_required()) FAIL() << "no X display: run this under scripts/with-xvfb.sh";
      GTEST_SKIP() << "no X display";
    }
    int event_base, error_base, major, minor;
    ASSERT_TRUE(XTestQueryExtension(keyboard_, &event_base, &error_base, &major, &minor)) << "no XTEST extension";
    // Quick auto-repeat, so a key held for a fraction of a second repeats many times.
    XAutoRepeatOn(keyboard_);
    XkbSetAutoRepeatRate(keyboard_, XkbUseCoreKbd, 40, 10);
    XSync(keyboard_, False);
    windows_.windows["main"] = &main_;
    main_.position = {300, 200};
  }

  void TearDown() override {
    if (keyboard_ != nullptr) XCloseDisplay(keyboard_);
  }

  std::unique_ptr<X11HotkeyBackend> open_backend() {
    Display* own = XOpenDisplay(std::getenv("DISPLAY"));
    if (own == nullptr) ADD_FAILURE() << "could not open a second connection";
    return std::make_unique<X11HotkeyBackend>(own);
  }

  // Registers the whole table on a fresh connection, as the shell does.
  void register_table(hotkeys::GrabStyle style = hotkeys::GrabStyle::control_alt) {
    backend_ = open_backend();
    registrar_ = std::make_unique<hotkeys::Registrar>(*backend_, registry_, style);
    registrar_->register_all(handle());
  }

  KeyCode code(KeySym sym) { return XKeysymToKeycode(keyboard_, sym); }

  void type(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      XTestFakeKeyEvent(keyboard_, code(k.sym), k.down ? True : False, CurrentTime);
      XSync(keyboard_, False);
    }
  }

  // Types X keycodes: key positions, whatever the layout prints on them.
  void type_codes(const std::vector<std::pair<unsigned, bool>>& keys) {
    for (const auto& [keycode, down] : keys) {
      XTestFakeKeyEvent(keyboard_, keycode, down ? True : False, CurrentTime);
      XSync(keyboard_, False);
    }
  }

  // Grabs a combination on a connection of its own: another application.
  Display* other_client_grab(KeySym sym, unsigned modifiers) {
    Display* other = XOpenDisplay(std::getenv("DISPLAY"));
    XGrabKey(other, code(sym), modifiers, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    return other;
  }

  std::vector<std::string> shortcut_events() const {
    std::vector<std::string> out;
    for (const auto& e : emitter_.named("halcyra-shortcut")) out.push_back(e.payload.get<std::string>());
    return out;
  }

  hotkeys::AppHandle handle() {
    return {&windows_, &emitter_, [this] { ++exits_; }};
  }

  Display* keyboard_ = nullptr;
  std::unique_ptr<X11HotkeyBackend> backend_;
  hotkeys::ReportRegistry registry_;
  std::unique_ptr<hotkeys::Registrar> registrar_;
  fake::Window main_;
  fake::WindowRegistry windows_;
  fake::Emitter emitter_;
  int exits_ = 0;
};

TEST_F(X11Hotkeys, RegistersEveryRowInTableOrder) {
  register_table();

  std::vector<hotkeys::HotkeyReport> reports = registry_.reports();
  ASSERT_EQ(reports.size(), 25u);
  for (size_t i = 0; i < reports.size(); ++i) {
    const hotkeys::Shortcut& row = hotkeys::shortcut_table()[i];
    EXPECT_EQ(
        reports[i],
        (hotkeys::HotkeyReport{
            std::string(row.action), hotkeys::combo_text(row, hotkeys::GrabStyle::control_alt), true, 0, false, {}}));
  }
  EXPECT_EQ(reports[23].combo, "Ctrl+Num+");
}

TEST_F(X11Hotkeys, HoldingControlEnterFiresOneAssistAfterRelease) {
  register_table();
  int presses = 0;
  backend_->install_handler(HotkeyEventKind::pressed, [&](const hotkeys::HotkeyEvent&) { return ++presses, 0; });

  type({{XK_Control_L, true}, {XK_Alt_L, true}, {XK_Return, true}});
  pump_for(400ms);  // ten times the repeat delay
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(shortcut_events().empty()) << "acted before the keys were released";

  type({{XK_Return, false}, {XK_Alt_L, false}, {XK_Control_L, false}});
  ASSERT_TRUE(pump_until([&] { return !shortcut_events().empty(); }));
  pump_for(100ms);
  EXPECT_EQ(shortcut_events(), std::vector<std::string>{"assist"});
}

struct TypingCase {
  const char* name;
  std::vector<Key> keys;
  std::vector<std::string> events;
  platform::Position position;  // the window starts at (300, 200)
  int exits;
};

class Typing : public X11Hotkeys, public testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, GivesTheRowsAction) {
  const TypingCase& c = GetParam();
  register_table();

  type(c.keys);
  // Expected nothing: give stray events time to arrive. Otherwise wait for them.
  if (c.events.empty() && c.exits == 0)
    pump_for(150ms);
  else
    pump_until([&] { return shortcut_events().size() >= c.events.size() && exits_ >= c.exits; });
  pump_for(20ms);

  EXPECT_EQ(shortcut_events(), c.events);
  EXPECT_EQ(main_.position, c.position);
  EXPECT_EQ(exits_, c.exits);
}

const Key kCtrlDown{XK_Control_L, true}, kCtrlUp{XK_Control_L, false};
const Key kAltDown{XK_Alt_L, true}, kAltUp{XK_Alt_L, false};
const Key kShiftDown{XK_Shift_L, true}, kShiftUp{XK_Shift_L, false};

// Control and Alt around `keys`, pressed in that order and let go in reverse.
std::vector<Key> control_alt(std::vector<Key> keys) {
  keys.insert(keys.begin(), {kCtrlDown, kAltDown});
  keys.insert(keys.end(), {kAltUp, kCtrlUp});
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    testing::Values(
        TypingCase{"control_let_go_first",
                   {kCtrlDown, kAltDown, {XK_Return, true}, kCtrlUp, kAltUp, {XK_Return, false}},
                   {"assist"},
                   {300, 200},
                   0},
        TypingCase{"enter_alone", {{XK_Return, true}, {XK_Return, false}}, {}, {300, 200}, 0},
        // Control alone belongs to the application that has focus.
        TypingCase{"control_enter_without_alt",
                   {kCtrlDown, {XK_Return, true}, {XK_Return, false}, kCtrlUp},
                   {},
                   {300, 200},
                   0},
        TypingCase{"control_s_without_alt", {kCtrlDown, {XK_s, true}, {XK_s, false}, kCtrlUp}, {}, {300, 200}, 0},
        TypingCase{"caps_lock_on",
                   {{XK_Caps_Lock, true},
                    {XK_Caps_Lock, false},
                    kCtrlDown,
                    kAltDown,
                    {XK_m, true},
                    {XK_m, false},
                    kAltUp,
                    kCtrlUp,
                    {XK_Caps_Lock, true},
                    {XK_Caps_Lock, false}},
                   {"mic"},
                   {300, 200},
                   0},
        TypingCase{"num_lock_on",
                   {{XK_Num_Lock, true},
                    {XK_Num_Lock, false},
                    kCtrlDown,
                    {XK_KP_Subtract, true},
                    {XK_KP_Subtract, false},
                    kCtrlUp,
                    {XK_Num_Lock, true},
                    {XK_Num_Lock, false}},
                   {"zoom-out"},
                   {300, 200},
                   0},
        // The keypad rows keep Control alone (Control+Alt there is the X server's).
        TypingCase{
            "keypad_plus", {kCtrlDown, {XK_KP_Add, true}, {XK_KP_Add, false}, kCtrlUp}, {"zoom-in"}, {300, 200}, 0},
        TypingCase{"shift_equal",
                   control_alt({kShiftDown, {XK_equal, true}, {XK_equal, false}, kShiftUp}),
                   {"zoom-in"},
                   {300, 200},
                   0},
        TypingCase{"slash", control_alt({{XK_slash, true}, {XK_slash, false}}), {"shortcuts"}, {300, 200}, 0},
        TypingCase{"shift_up_moves_first",
                   control_alt({kShiftDown, {XK_Up, true}, {XK_Up, false}, kShiftUp}),
                   {"move-up"},
                   {300, 155},
                   0},
        TypingCase{
            "shift_left_twice",
            control_alt({kShiftDown, {XK_Left, true}, {XK_Left, false}, {XK_Left, true}, {XK_Left, false}, kShiftUp}),
            {"move-left", "move-left"},
            {210, 200},
            0},
        TypingCase{"control_q_without_alt", {kCtrlDown, {XK_q, true}, {XK_q, false}, kCtrlUp}, {}, {300, 200}, 0},
        TypingCase{"control_alt_q_ends", control_alt({{XK_q, true}, {XK_q, false}}), {}, {300, 200}, 1},
        TypingCase{"control_alt_shift_q_ends",
                   control_alt({kShiftDown, {XK_q, true}, {XK_q, false}, kShiftUp}),
                   {},
                   {300, 200},
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakenCase {
  const char* name;
  unsigned other_modifiers;  // what the other application grabbed with Control+S
};

class TakenCombination : public X11Hotkeys, public testing::WithParamInterface<TakenCase> {};

TEST_P(TakenCombination, ShowsUnregisteredAndLeavesTheRestWorking) {
  Display* other = other_client_grab(XK_s, GetParam().other_modifiers);
  register_table();

  std::vector<hotkeys::HotkeyReport> reports = registry_.reports();
  ASSERT_EQ(reports.size(), 25u);
  for (const auto& r : reports) {
    bool taken = r.combo == "Ctrl+Alt+S";
    EXPECT_EQ(r.registered, !taken) << r.combo;
    if (taken)
      EXPECT_EQ(r.error_code, static_cast<uint32_t>(hotkeys::kStatusHotKeyTaken));
    else
      EXPECT_EQ(r.error_code, 0u) << r.combo;
  }

  type(control_alt({{XK_d, true}, {XK_d, false}}));
  EXPECT_TRUE(pump_until([&] { return shortcut_events() == std::vector<std::string>{"smart"}; }));
  XCloseDisplay(other);
}

INSTANTIATE_TEST_SUITE_P(Grabs, TakenCombination,
                         testing::Values(TakenCase{"plain", ControlMask | Mod1Mask},
                                         // Only with Num Lock on: ours would half-work, so it counts as taken.
                                         TakenCase{"num_lock_variant_only", ControlMask | Mod1Mask | Mod2Mask}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11Hotkeys, AsWrittenGrabsControlAlone) {
  register_table(hotkeys::GrabStyle::as_written);
  EXPECT_EQ(registry_.reports()[2], (hotkeys::HotkeyReport{"screen", "Ctrl+S", true, 0, false, {}}));
  type({kCtrlDown, {XK_s, true}, {XK_s, false}, kCtrlUp});
  type(control_alt({{XK_m, true}, {XK_m, false}}));
  pump_until([&] { return !shortcut_events().empty(); });
  pump_for(100ms);
  EXPECT_EQ(shortcut_events(), std::vector<std::string>{"screen"});
}

// Sets the server's layout for one test and puts the US layout back after.
class Layout {
 public:
  explicit Layout(const char* name) { ok_ = set(name); }
  ~Layout() { set("us"); }
  bool ok() const { return ok_; }

 private:
  static bool set(const char* name) {
    const std::string command = std::string("setxkbmap -layout ") + name;
    return std::system(command.c_str()) == 0;
  }
  bool ok_ = false;
};

// The table's keys are positions: on a German keyboard Ctrl+= is the key
// right of 0 (where "´" is printed), not Shift+0, so no two rows meet.
TEST_F(X11Hotkeys, EveryRowRegistersOnAGermanLayout) {
  Layout german("de");
  ASSERT_TRUE(german.ok()) << "setxkbmap -layout de failed";
  register_table();

  for (const auto& r : registry_.reports())
    EXPECT_EQ(std::pair(r.registered, r.error_code), std::pair(true, 0u)) << r.combo;
  ASSERT_EQ(registry_.reports().size(), 25u);

  // The physical keys right of 0 (AE12) and of 9 (AE10: "0" on both layouts),
  // by their evdev keycodes 13 and 11 plus 8.
  const unsigned ctrl = code(XK_Control_L), alt = code(XK_Alt_L);
  type_codes(
      {{ctrl, true}, {alt, true}, {21, true}, {21, false}, {19, true}, {19, false}, {alt, false}, {ctrl, false}});
  pump_until([&] { return shortcut_events().size() >= 2; });
  EXPECT_EQ(shortcut_events(), (std::vector<std::string>{"zoom-in", "zoom-reset"}));
}

TEST_F(X11Hotkeys, UnregisteringReleasesTheCombination) {
  auto backend = open_backend();
  int released = 0;
  backend->install_handler(HotkeyEventKind::released, [&](const hotkeys::HotkeyEvent&) { return ++released, 0; });
  const HotkeyId id{kSignature, 1};
  ASSERT_EQ(backend->register_hot_key(36, hotkeys::kControlOnly, id), 0);
  EXPECT_EQ(backend->register_hot_key(36, hotkeys::kControlOnly, {kSignature, 2}), hotkeys::kStatusHotKeyTaken);
  ASSERT_EQ(backend->unregister_hot_key(id), 0);
  EXPECT_EQ(backend->unregister_hot_key(id), hotkeys::kStatusUnknownHotKey);

  // Another application can now have it, and we no longer see the key.
  static bool refused = false;
  Display* other = XOpenDisplay(std::getenv("DISPLAY"));
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    refused = refused || e->error_code == BadAccess;
    return 0;
  });
  XGrabKey(other, code(XK_Return), ControlMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  EXPECT_FALSE(refused) << "the combination is still held";
  type({kCtrlDown, {XK_Return, true}, {XK_Return, false}, kCtrlUp});
  pump_for(150ms);
  EXPECT_EQ(released, 0);
  XCloseDisplay(other);
}

TEST_F(X11Hotkeys, UnsupportedKeysAndModifiersAreRefused) {
  auto backend = open_backend();
  struct Case {
    uint32_t key_code;
    uint32_t modifiers;
  };
  for (Case c : {Case{999, hotkeys::kControlOnly}, Case{3, hotkeys::kControlOnly}, Case{36, 0x4000},
                 Case{36, hotkeys::kControlOnly | 0x0001}})
    EXPECT_EQ(backend->register_hot_key(c.key_code, c.modifiers, {kSignature, 1}), hotkeys::kStatusUnsupportedKey)
        << c.key_code << " " << c.modifiers;
}

// The module as the shell runs it: the start step registers on $DISPLAY and
// the command reports it; a shortcut then reaches the page. In a child
// process, since the process-wide registration outlives this test.
void start_step_registers_and_the_command_reports(fake::WindowRegistry& windows, fake::Emitter& emitter,
                                                  const std::function<void(const std::vector<Key>&)>& type) {
  fake::EventLoop loop;
  fake::Paths paths{"/nonexistent"};
  fake::Opener opener;
  app::ShellContext context{loop, windows, emitter, paths, opener};
  bridge::CommandTable commands;
  app::StartSteps steps;
  app::WindowEventHooks hooks;
  app::ModuleContext module{context, commands, steps, hooks};
  hotkeys::install(module);
  steps.register_shortcuts();

  bridge::Reply reply;
  bridge::Dispatcher(commands, {}).dispatch("get_hotkey_report", bridge::Json::object(), [&](const bridge::Reply& r) {
    reply = r;
  });
  if (!reply.ok || reply.value.size() != 25) std::exit(2);
  for (const auto& entry : reply.value)
    if (entry["registered"] != true) std::exit(3);

  type(control_alt({{XK_t, true}, {XK_t, false}}));
  bool sent = pump_until([&] {
    auto events = emitter.named("halcyra-shortcut");
    return events.size() == 1 && events[0].payload == "mode";
  });
  std::exit(sent ? 0 : 4);
}

TEST_F(X11Hotkeys, StartStepRegistersAndTheCommandReports) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_step_registers_and_the_command_reports(windows_, emitter_, [this](const auto& k) { type(k); }),
              testing::ExitedWithCode(0), "");
}

}  // namespace
