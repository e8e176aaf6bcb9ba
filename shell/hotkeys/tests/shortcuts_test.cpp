/*
 * Checks the path of a shortcut from the table through registration to its effect, against a fake
 * backend that records grabs and fires events. The Registrar writes its outcome into a
 * ReportRegistry, which tests read back as a copy, and a fired event comes back through the
 * installed handler to the fake window, the emitter or the exit counter. The registration tests
 * use registries of their own; the command tests at the end share the process-wide one, so what
 * ran earlier in the process matters to them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "hotkeys/hotkey_report.h"
#include "hotkeys/module.h"
#include "hotkeys/registration.h"
#include "hotkeys/shortcut_table.h"
#include "hotkeys/tests/fake_backend.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fakes.h"

namespace {

using hotkeys::HotkeyEvent;
using hotkeys::HotkeyEventKind;
using hotkeys::HotkeyId;
using hotkeys::HotkeyReport;
using hotkeys::kSignature;
using hotkeys::testing::FakeBackend;

// What the system sees for each row, in registration order: the macOS key
// code and the Carbon modifier mask of the table as written, and the combo
// text of the Control+Alt form the shell grabs on Linux (Alt: 0x0800).
struct ExpectedRow {
  const char* action;
  const char* combo;
  const char* control_alt_combo;
  uint32_t key_code;
  uint32_t modifiers;
};

constexpr uint32_t kCtrl = 4096;
constexpr uint32_t kCtrlShift = 4608;
constexpr uint32_t kAlt = 0x0800;

// Typed out separately from shortcut_table(), with index i standing for hot-key id i + 1. A
// changed row has to be changed in both places.
const std::vector<ExpectedRow> kExpectedRows = {
    {"assist", "Ctrl+Enter", "Ctrl+Alt+Enter", 36, kCtrl},
    {"mic", "Ctrl+M", "Ctrl+Alt+M", 46, kCtrl},
    {"screen", "Ctrl+S", "Ctrl+Alt+S", 1, kCtrl},
    {"smart", "Ctrl+D", "Ctrl+Alt+D", 2, kCtrl},
    {"invisible", "Ctrl+I", "Ctrl+Alt+I", 34, kCtrl},
    {"invisible", "Ctrl+H", "Ctrl+Alt+H", 4, kCtrl},
    {"mode", "Ctrl+T", "Ctrl+Alt+T", 17, kCtrl},
    {"context", "Ctrl+O", "Ctrl+Alt+O", 31, kCtrl},
    {"shortcuts", "Ctrl+/", "Ctrl+Alt+/", 44, kCtrl},
    {"reset", "Ctrl+W", "Ctrl+Alt+W", 13, kCtrl},
    {"reset", "Ctrl+R", "Ctrl+Alt+R", 15, kCtrl},
    {"autofollow", "Ctrl+Shift+A", "Ctrl+Alt+Shift+A", 0, kCtrlShift},
    {"logout", "Ctrl+Shift+L", "Ctrl+Alt+Shift+L", 37, kCtrlShift},
    {"kill", "Ctrl+Q", "Ctrl+Alt+Q", 12, kCtrl},
    {"kill", "Ctrl+Shift+Q", "Ctrl+Alt+Shift+Q", 12, kCtrlShift},
    {"move-left", "Ctrl+Shift+Left", "Ctrl+Alt+Shift+Left", 123, kCtrlShift},
    {"move-up", "Ctrl+Shift+Up", "Ctrl+Alt+Shift+Up", 126, kCtrlShift},
    {"move-right", "Ctrl+Shift+Right", "Ctrl+Alt+Shift+Right", 124, kCtrlShift},
    {"move-down", "Ctrl+Shift+Down", "Ctrl+Alt+Shift+Down", 125, kCtrlShift},
    {"zoom-in", "Ctrl+=", "Ctrl+Alt+=", 24, kCtrl},
    {"zoom-out", "Ctrl+-", "Ctrl+Alt+-", 27, kCtrl},
    {"zoom-reset", "Ctrl+0", "Ctrl+Alt+0", 29, kCtrl},
    {"zoom-in", "Ctrl+Shift+=", "Ctrl+Alt+Shift+=", 24, kCtrlShift},
    // Control+Alt on the keypad is the X server's own: these keep Control alone.
    {"zoom-in", "Ctrl+Num+", "Ctrl+Num+", 69, kCtrl},
    {"zoom-out", "Ctrl+Num-", "Ctrl+Num-", 78, kCtrl},
};

// The status becomes an unsigned 32-bit number in the JSON: -50 turns into 4294967296 - 50 =
// 4294967246. Only status 0 counts as registered, so the positive 7 is a failure too. The text is
// compared whole, which also fixes the order of the members.
TEST(HotkeyReportJson, MembersInOrderWithUnsignedErrorCode) {
  struct Case {
    int32_t status;
    const char* json;
  };
  const Case cases[] = {
      {0,
       R"({"action":"zoom-in","combo":"Ctrl+Num+","registered":true,"error_code":0,"desktop_bound":false,"desktop_trigger":""})"},
      {-50,
       R"({"action":"zoom-in","combo":"Ctrl+Num+","registered":false,"error_code":4294967246,"desktop_bound":false,"desktop_trigger":""})"},
      {-9878,
       R"({"action":"zoom-in","combo":"Ctrl+Num+","registered":false,"error_code":4294957418,"desktop_bound":false,"desktop_trigger":""})"},
      {-1,
       R"({"action":"zoom-in","combo":"Ctrl+Num+","registered":false,"error_code":4294967295,"desktop_bound":false,"desktop_trigger":""})"},
      {7,
       R"({"action":"zoom-in","combo":"Ctrl+Num+","registered":false,"error_code":7,"desktop_bound":false,"desktop_trigger":""})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hotkeys::to_json(hotkeys::report_for("zoom-in", "Ctrl+Num+", c.status)).dump(), c.json) << c.status;
  EXPECT_EQ(hotkeys::to_json(hotkeys::desktop_report("assist", "Ctrl+Alt+Enter", "Super+Return")).dump(),
            R"({"action":"assist","combo":"Ctrl+Alt+Enter","registered":true,"error_code":0,)"
            R"("desktop_bound":true,"desktop_trigger":"Super+Return"})");
}

// Several of these sit right beside a key the table uses, such as 12 and 14 around 13, to catch a
// lookup that matches too widely. The ids 0 and 26 are the nearest ones outside 1..25.
TEST(ShortcutTable, UnknownVirtualKeysHaveNoMacosCode) {
  for (uint32_t key : {0u, 12u, 14u, 66u, 106u, 108u, 186u, 999u})
    EXPECT_FALSE(hotkeys::macos_key_code(key).has_value()) << key;
  EXPECT_EQ(hotkeys::shortcut_by_id(0), nullptr);
  EXPECT_EQ(hotkeys::shortcut_by_id(26), nullptr);
}

// The registrar keeps references to the backend and the registry, so both are declared before it.
// It takes the default style, control_alt, which is why tests using it expect combinations and
// masks with Alt.
struct Registration : testing::Test {
  FakeBackend backend;
  hotkeys::ReportRegistry registry;
  hotkeys::Registrar registrar{backend, registry};
  fake::Window main;
  fake::WindowRegistry windows;
  fake::Emitter emitter;
  int exits = 0;

  void SetUp() override { windows.windows["main"] = &main; }
  hotkeys::AppHandle handle() {
    // Setting the exit function makes a kill row count up instead of running
    // app::shutdown_and_exit in the test process.
    return {&windows, &emitter, [this] { ++exits; }};
  }
};

TEST_F(Registration, RegistersEveryRowInTableOrderAndReportsIt) {
  for (hotkeys::GrabStyle style : {hotkeys::GrabStyle::control_alt, hotkeys::GrabStyle::as_written}) {
    const bool alt = style == hotkeys::GrabStyle::control_alt;
    SCOPED_TRACE(alt ? "control-alt" : "as-written");
    FakeBackend backend;
    hotkeys::ReportRegistry registry;
    hotkeys::Registrar(backend, registry, style).register_all(handle());

    ASSERT_EQ(backend.installed_kinds, std::vector<HotkeyEventKind>{HotkeyEventKind::released});
    ASSERT_EQ(backend.registrations.size(), kExpectedRows.size());
    std::vector<HotkeyReport> reports = registry.reports();
    ASSERT_EQ(reports.size(), kExpectedRows.size());
    for (size_t i = 0; i < kExpectedRows.size(); ++i) {
      const ExpectedRow& row = kExpectedRows[i];
      SCOPED_TRACE(row.combo);
      EXPECT_EQ(backend.registrations[i].key_code, row.key_code);
      // These are the macOS codes of the keypad rows, which get no Alt: row 24 is expected at 4096
      // in both styles, while row 1 goes from 4096 to 4096 + 2048 = 6144.
      const bool keypad = row.key_code == 69 || row.key_code == 78;
      EXPECT_EQ(backend.registrations[i].modifiers, row.modifiers | (alt && !keypad ? kAlt : 0));
      EXPECT_EQ(backend.registrations[i].id, (HotkeyId{kSignature, static_cast<uint32_t>(i + 1)}));
      EXPECT_EQ(reports[i], (HotkeyReport{row.action, alt ? row.control_alt_combo : row.combo, true, 0, false, {}}));
    }
    EXPECT_EQ(backend.registrations[0].id.signature, 0x486C4379u);  // "HlCy"
  }
}

// The setting is matched exactly, so "As-Written" with capitals is unknown and falls back to
// control_alt like an unset one.
TEST(GrabStyleSetting, ControlAltUnlessTheTableIsAskedForAsWritten) {
  using hotkeys::GrabStyle;
  const std::vector<std::pair<const char*, GrabStyle>> cases = {
      {nullptr, GrabStyle::control_alt},      {"", GrabStyle::control_alt},
      {"as-written", GrabStyle::as_written},  {"control-alt", GrabStyle::control_alt},
      {"As-Written", GrabStyle::control_alt}, {"plain", GrabStyle::control_alt},
  };
  for (const auto& [setting, style] : cases)
    EXPECT_EQ(hotkeys::grab_style_setting(setting), style) << (setting ? setting : "(unset)");
}

TEST_F(Registration, ATakenCombinationFailsOnlyItsRow) {
  // The fake looks up key code and mask together. The mask includes Alt because the registrar
  // grabs row 3 as Ctrl+Alt+S; with Control alone the entry would match no row.
  backend.taken[{1, kCtrl | kAlt}] = -9878;  // Ctrl+Alt+S
  registrar.register_all(handle());

  std::vector<HotkeyReport> reports = registry.reports();
  ASSERT_EQ(reports.size(), 25u);
  for (const HotkeyReport& r : reports) {
    bool is_taken = r.combo == "Ctrl+Alt+S";
    EXPECT_EQ(r.registered, !is_taken) << r.combo;
    EXPECT_EQ(r.error_code, is_taken ? 4294957418u : 0u) << r.combo;
  }
}

// Without a callback a grabbed key would have no effect, so no row is offered to the backend; the
// list is filled all the same, with the install status in every row.
TEST_F(Registration, FailedCallbackInstallFailsEveryRowWithItsStatus) {
  backend.install_status = hotkeys::kStatusWaylandSession;
  registrar.register_all(handle());

  EXPECT_TRUE(backend.registrations.empty());
  std::vector<HotkeyReport> reports = registry.reports();
  ASSERT_EQ(reports.size(), 25u);
  for (const HotkeyReport& r : reports) {
    EXPECT_FALSE(r.registered) << r.combo;
    EXPECT_EQ(r.error_code, static_cast<uint32_t>(hotkeys::kStatusWaylandSession)) << r.combo;
  }
}

// The report and the handle follow opposite rules: the list is replaced by each registration, the
// handle is fixed by the first. Enter is taken only for the second call, so the failed row 1 shows
// that the newer list is in place.
TEST_F(Registration, ASecondRegistrationReplacesTheListAndKeepsTheFirstHandle) {
  registrar.register_all(handle());
  fake::Emitter other_emitter;
  backend.taken[{36, kCtrl | kAlt}] = -9878;
  registrar.register_all({&windows, &other_emitter, {}});

  std::vector<HotkeyReport> reports = registry.reports();
  ASSERT_EQ(reports.size(), 25u);
  EXPECT_FALSE(reports[0].registered);

  EXPECT_EQ(backend.installed_kinds.size(), 1u);
  backend.fire({HotkeyEventKind::released, HotkeyId{kSignature, 2}});
  EXPECT_EQ(emitter.named("halcyra-shortcut").size(), 1u);
  EXPECT_TRUE(other_emitter.events().empty());
}

// The change clears the list and then throws. The exception passes on to the caller and the lock
// stays poisoned, so a later replace returns false and its row never shows.
TEST(ReportRegistry, PoisonedLockReadsAsEmptyAndRefusesChanges) {
  hotkeys::ReportRegistry registry;
  ASSERT_TRUE(registry.replace({{"assist", "Ctrl+Enter", true, 0, false, {}}}));
  EXPECT_THROW(registry.update([](std::vector<HotkeyReport>& list) {
    list.clear();
    throw std::runtime_error("failed half-way");
  }),
               std::runtime_error);

  EXPECT_TRUE(registry.reports().empty());
  EXPECT_FALSE(registry.replace({{"mic", "Ctrl+M", true, 0, false, {}}}));
  EXPECT_TRUE(registry.reports().empty());
}

// The callback's rules, fired through the backend as the system would.
struct CallbackCase {
  uint32_t id;
  platform::Position expected_position;  // the window starts at (100, 200)
  std::vector<std::string> expected_events;
  int expected_exits;
};

class ShortcutCallback : public Registration, public testing::WithParamInterface<CallbackCase> {};

// Registers first, then fires one id and compares the three effects together, so an effect that
// should not happen is caught as well as a missing one.
TEST_P(ShortcutCallback, ActsOnTheRow) {
  const CallbackCase& c = GetParam();
  main.position = {100, 200};
  registrar.register_all(handle());

  backend.fire({HotkeyEventKind::released, HotkeyId{kSignature, c.id}});

  EXPECT_EQ(main.position, c.expected_position);
  std::vector<std::string> payloads;
  for (const auto& e : emitter.events()) {
    EXPECT_EQ(e.name, "halcyra-shortcut");
    payloads.push_back(e.payload.get<std::string>());
  }
  EXPECT_EQ(payloads, c.expected_events);
  EXPECT_EQ(exits, c.expected_exits);
}

// One step is 45 pixels from (100, 200): row 16 gives x = 55, row 18 x = 145, row 17 y = 155 and
// row 19 y = 245. The kill rows, 14 and 15, expect an exit and no event. The other rows leave the
// window alone and send their action.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortcutCallback,
    testing::Values(CallbackCase{1, {100, 200}, {"assist"}, 0}, CallbackCase{6, {100, 200}, {"invisible"}, 0},
                    CallbackCase{13, {100, 200}, {"logout"}, 0}, CallbackCase{14, {100, 200}, {}, 1},
                    CallbackCase{15, {100, 200}, {}, 1}, CallbackCase{16, {55, 200}, {"move-left"}, 0},
                    CallbackCase{17, {100, 155}, {"move-up"}, 0}, CallbackCase{18, {145, 200}, {"move-right"}, 0},
                    CallbackCase{19, {100, 245}, {"move-down"}, 0}, CallbackCase{24, {100, 200}, {"zoom-in"}, 0},
                    CallbackCase{25, {100, 200}, {"zoom-out"}, 0}));

// Records where the window was when each event went out.
class PositionAtEmit : public platform::Emitter {
 public:
  explicit PositionAtEmit(fake::Window& window) : window_(window) {}
  void emit(const std::string&, const nlohmann::ordered_json&) override { positions.push_back(window_.position); }
  std::vector<platform::Position> positions;

 private:
  fake::Window& window_;
};

// The UI must find the overlay already moved when it hears of the move. The start at x = -1440 and
// y = 0 also shows that negative coordinates pass through: y becomes -45 without being held at
// zero.
TEST_F(Registration, MovesTheWindowBeforeTheEventGoesOut) {
  PositionAtEmit recorder(main);
  main.position = {-1440, 0};
  registrar.register_all({&windows, &recorder, {}});
  backend.fire({HotkeyEventKind::released, HotkeyId{kSignature, 17}});
  EXPECT_EQ(recorder.positions, std::vector<platform::Position>{(platform::Position{-1440, -45})});
}

// Moving is best effort: with a failing read, a failing write or no window at all the position
// stays at (10, 10), and the move-down event still goes out once.
TEST_F(Registration, WindowProblemsStillSendTheEvent) {
  struct Case {
    const char* failing;
    bool window_present;
  };
  for (Case c : {Case{"outer_position", true}, Case{"set_position", true}, Case{"", false}}) {
    SCOPED_TRACE(c.failing);
    FakeBackend local_backend;
    hotkeys::ReportRegistry local_registry;
    hotkeys::Registrar local{local_backend, local_registry};
    fake::Window window;
    window.position = {10, 10};
    window.fail = {c.failing};
    fake::WindowRegistry registry_of_windows;
    if (c.window_present) registry_of_windows.windows["main"] = &window;
    fake::Emitter sink;
    local.register_all({&registry_of_windows, &sink, {}});

    local_backend.fire({HotkeyEventKind::released, HotkeyId{kSignature, 19}});

    EXPECT_EQ(window.position, (platform::Position{10, 10}));
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_EQ(sink.events()[0].payload, "move-down");
  }
}

class ThrowingEmitter : public platform::Emitter {
 public:
  void emit(const std::string&, const nlohmann::ordered_json&) override { throw platform::Error("web view is gone"); }
};

TEST_F(Registration, AFailedEmitIsStillHandled) {
  ThrowingEmitter broken;
  registrar.register_all({&windows, &broken, {}});
  // Called directly rather than through fire(), which drops the handler's return value. The throw
  // from emit must end inside the callback.
  EXPECT_EQ(registrar.on_released({HotkeyEventKind::released, HotkeyId{kSignature, 1}}), 0);
}

// Each event fails a check before any action is looked at: no id, a foreign signature, or an id on
// either side of 1..25. The foreign one uses the valid id 1, so the signature alone must stop it.
TEST_F(Registration, EventsThatAreNotOursDoNothing) {
  main.position = {100, 200};
  registrar.register_all(handle());
  const HotkeyEvent ignored[] = {
      {HotkeyEventKind::released, std::nullopt},             // identifier unreadable
      {HotkeyEventKind::released, HotkeyId{0x41424344, 1}},  // another signature
      {HotkeyEventKind::released, HotkeyId{kSignature, 0}},  // id out of range
      {HotkeyEventKind::released, HotkeyId{kSignature, 26}},
  };
  for (const HotkeyEvent& event : ignored) EXPECT_EQ(registrar.on_released(event), 0);
  EXPECT_TRUE(emitter.events().empty());
  EXPECT_EQ(main.position, (platform::Position{100, 200}));
  EXPECT_EQ(exits, 0);
}

// Row 14 is the strongest probe: with no handle even a kill must do nothing, instead of falling
// back to app::shutdown_and_exit.
TEST_F(Registration, NothingHappensBeforeAHandleIsStored) {
  EXPECT_EQ(registrar.on_released({HotkeyEventKind::released, HotkeyId{kSignature, 14}}), 0);
  EXPECT_EQ(exits, 0);
}

// The command reads the process-wide registry.
struct Command : testing::Test {
  fake::Paths paths{"/nonexistent"};
  fake::Shell shell{paths};
  fake::WindowRegistry& windows = shell.windows;
  fake::Emitter& emitter = shell.emitter;
  bridge::CommandTable& commands = shell.commands;
  app::StartSteps& steps = shell.steps;

  // The reply is filled by the callback and returned right after dispatch, so this works for
  // commands that answer before dispatch returns.
  bridge::Reply call(const std::string& name) {
    bridge::Dispatcher dispatcher(commands, {});
    bridge::Reply reply;
    dispatcher.dispatch(name, bridge::Json::object(), [&](const bridge::Reply& r) { reply = r; });
    return reply;
  }
};

// The empty first answer depends on nothing else in this process having filled report() before.
// The rows then come from a Registrar built here on the fake backend, so the start step is checked
// for but not run.
TEST_F(Command, ReportIsEmptyBeforeRegistrationThenHoldsEveryRow) {
  hotkeys::install(shell.module);
  ASSERT_TRUE(steps.register_shortcuts);

  bridge::Reply before = call("get_hotkey_report");
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.value, bridge::Json::array());

  FakeBackend backend;
  // The keypad plus is grabbed with Control alone, so this entry has no Alt bit and hits row 24,
  // which is index 23 below.
  backend.taken[{69, kCtrl}] = -50;
  hotkeys::Registrar registrar(backend, hotkeys::report());
  registrar.register_all({&windows, &emitter, {}});

  bridge::Reply after = call("get_hotkey_report");
  ASSERT_TRUE(after.ok);
  ASSERT_EQ(after.value.size(), 25u);
  for (size_t i = 0; i < kExpectedRows.size(); ++i) {
    EXPECT_EQ(after.value[i]["action"], kExpectedRows[i].action);
    EXPECT_EQ(after.value[i]["combo"], kExpectedRows[i].control_alt_combo);
  }
  EXPECT_EQ(after.value[23]["combo"], "Ctrl+Num+");
  EXPECT_EQ(after.value[23]["registered"], false);
  EXPECT_EQ(after.value[23]["error_code"], 4294967246u);
}

TEST_F(Command, PoisonedRegistryGivesAnEmptyList) {
  // In a child process: a poisoned registry stays poisoned for the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child and its exit code carries the result: 0 only if the command
  // succeeds with an empty array.
  EXPECT_EXIT(
      {
        hotkeys::install(shell.module);
        hotkeys::report().replace({{"assist", "Ctrl+Enter", true, 0, false, {}}});
        try {
          hotkeys::report().update([](auto&) { throw std::runtime_error("inside"); });
        } catch (const std::runtime_error&) {
        }
        bridge::Reply reply = call("get_hotkey_report");
        std::exit(reply.ok && reply.value == bridge::Json::array() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
