#include "app/start_sequence.h"

#include <exception>

#include "app/identity.h"
#include "app/placement.h"

namespace app {
namespace {

template <typename F>
void ignoring_failure(F&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

void run_step(const std::function<void()>& step) {
  if (step) ignoring_failure(step);
}

}  // namespace

void setup(platform::WindowRegistry& windows, const StartSteps& steps) {
  run_step(steps.start_supervisor);
  run_step(steps.register_shortcuts);
  run_step(steps.load_capture_preference);
  run_step(steps.apply_capture_exclusion);

  if (platform::Window* main = windows.find(kMainWindowLabel)) {
    ignoring_failure([&] { main->set_always_on_top(true); });
    ignoring_failure([&] { main->set_focusable(false); });
    place_main_window(*main);
    ignoring_failure([&] { main->show(); });
    place_main_window(*main);
    ignoring_failure([&] { main->set_skip_taskbar(true); });
    ignoring_failure([&] { main->set_always_on_top(true); });
  }

  run_step(steps.apply_capture_exclusion);

  if (platform::Window* main = windows.find(kMainWindowLabel)) {
    ignoring_failure([&] { main->set_always_on_top(true); });
    ignoring_failure([&] { main->set_skip_taskbar(true); });
  }

  run_step(steps.start_capture_verifier);
}

}  // namespace app
