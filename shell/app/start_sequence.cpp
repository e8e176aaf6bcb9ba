/*
 * Runs the steps supplied by other modules in a fixed order and brings up the main window between
 * them. The supervisor, shortcuts and capture preference come first, exclusion is applied both
 * before and after the window is shown, and the verifier starts last. Without a main window only
 * the window calls are skipped.
 */
#include "app/start_sequence.h"

#include <string_view>

#include "app/identity.h"
#include "app/placement.h"
#include "halcyra/common/best_effort.h"

namespace app {
namespace {

// The start sequence always finishes: a failed step or window call is logged
// and the next one runs.
constexpr std::string_view kComponent = "start";

void run_step(std::string_view what, const std::function<void()>& step) {
  if (step) common::best_effort(kComponent, what, step);
}

}  // namespace

void setup(platform::WindowRegistry& windows, const StartSteps& steps) {
  run_step("starting the audio-service supervisor", steps.start_supervisor);
  run_step("registering the global shortcuts", steps.register_shortcuts);
  run_step("loading the capture preference", steps.load_capture_preference);
  // Follows the loading of the preference and precedes show, so exclusion is requested before the
  // overlay is made visible.
  run_step("applying capture exclusion", steps.apply_capture_exclusion);

  if (platform::Window* main = windows.find(kMainWindowLabel)) {
    common::best_effort(kComponent, "keeping the overlay on top", [&] { main->set_always_on_top(true); });
    common::best_effort(kComponent, "making the overlay unfocusable", [&] { main->set_focusable(false); });
    place_main_window(*main);
    common::best_effort(kComponent, "showing the overlay", [&] { main->show(); });
    // Placement depends on the outer size, which can change once the window is shown, so the
    // position is worked out again.
    place_main_window(*main);
    common::best_effort(kComponent, "hiding the overlay from the taskbar", [&] { main->set_skip_taskbar(true); });
    common::best_effort(kComponent, "keeping the overlay on top", [&] { main->set_always_on_top(true); });
  }

  run_step("applying capture exclusion", steps.apply_capture_exclusion);

  // The window is looked up afresh, so nothing here relies on it having outlived the step above.
  if (platform::Window* main = windows.find(kMainWindowLabel)) {
    common::best_effort(kComponent, "keeping the overlay on top", [&] { main->set_always_on_top(true); });
    common::best_effort(kComponent, "hiding the overlay from the taskbar", [&] { main->set_skip_taskbar(true); });
  }

  run_step("starting the capture verifier", steps.start_capture_verifier);
}

}  // namespace app
