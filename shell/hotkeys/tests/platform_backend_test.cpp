/*
 * Checks how the session is recognised from its environment and what registration reports where
 * hot keys cannot be grabbed. The environment is a map passed in as a lookup function, so a case
 * states its variables without touching the process's own. The second test follows a backend's
 * status from make_platform_backend through a Registrar into the registry's rows.
 */
#include "hotkeys/x11/platform_backend.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "halcyra/common/session_type.h"
#include "hotkeys/registration.h"
#include "platform/fake/fakes.h"

namespace {

using common::EnvLookup;

// The lookup owns the map, and the pointers it returns stay valid as long as it lives. An unset
// name gives nullptr and an empty value gives "", two states the session check is tested with.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// An empty WAYLAND_DISPLAY counts as unset, and the session type is compared without regard to
// case.
TEST(Session, WaylandIsRecognisedFromEitherVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    bool wayland;
  };
  const Case cases[] = {
      {{}, false},
      {{{"XDG_SESSION_TYPE", "x11"}}, false},
      {{{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ":0"}}, false},
      {{{"XDG_SESSION_TYPE", "wayland"}}, true},
      {{{"XDG_SESSION_TYPE", "Wayland"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(common::is_wayland_session(env_of(c.env)), c.wayland) << shown;
  }
}

// Where hot keys cannot work, every row says so with its own status instead
// of pretending to be registered.
TEST(PlatformBackend, UnusableSessionsReportEveryRowUnregistered) {
  struct Case {
    std::map<std::string, std::string> env;
    int32_t status;
  };
  // The first case also has DISPLAY set, so Wayland must win over a named X display; the last
  // expects no server to answer at display 987.
  const Case cases[] = {
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, hotkeys::kStatusWaylandSession},
      {{{"XDG_SESSION_TYPE", "wayland"}}, hotkeys::kStatusWaylandSession},
      {{}, hotkeys::kStatusNoDisplay},
      {{{"DISPLAY", ":987"}}, hotkeys::kStatusNoDisplay},
  };
  for (const Case& c : cases) {
    std::unique_ptr<hotkeys::HotkeyBackend> backend = hotkeys::x11::make_platform_backend(env_of(c.env));
    hotkeys::ReportRegistry registry;
    hotkeys::Registrar registrar(*backend, registry);
    fake::WindowRegistry windows;
    fake::Emitter emitter;
    registrar.register_all({&windows, &emitter, {}});

    std::vector<hotkeys::HotkeyReport> reports = registry.reports();
    ASSERT_EQ(reports.size(), 25u);
    for (const auto& r : reports) {
      EXPECT_FALSE(r.registered) << r.combo;
      EXPECT_EQ(r.error_code, static_cast<uint32_t>(c.status)) << r.combo;
    }
  }
  EXPECT_NE(hotkeys::kStatusWaylandSession, hotkeys::kStatusNoDisplay);
}

}  // namespace
