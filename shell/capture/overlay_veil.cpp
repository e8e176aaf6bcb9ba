/*
 * Posts a task that hides the main window, sleeps for the settle time, runs the capture on the
 * calling thread, then posts a second task that shows the window. The capture starts once the
 * hiding task has finished or the wait for it has given up after kLoopWait. A flag set by the
 * hiding task decides whether there is anything to undo.
 */
#include "capture/overlay_veil.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "app/identity.h"
#include "halcyra/common/best_effort.h"
#include "halcyra/common/log.h"

namespace capture_helper {
namespace {
constexpr const char* kComponent = "screenshot";
constexpr auto kLoopWait = std::chrono::seconds(5);
}  // namespace

bool OverlayVeil::on_loop(const std::function<void()>& task) {
  // Held by both sides, as the task may still run after the wait below has timed out and this call
  // has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  const bool posted = loop_.post([task, done] {
    common::best_effort(kComponent, "changing the overlay for a screenshot", task);
    done->set_value();
  });
  return posted && finished.wait_for(kLoopWait) == std::future_status::ready;
}

std::string OverlayVeil::around(const std::function<std::string()>& capture) {
  // Shared with the tasks: a task the loop runs late must not write into a finished call.
  auto hidden = std::make_shared<std::atomic<bool>>(false);
  platform::WindowRegistry* windows = &windows_;
  on_loop([windows, hidden] {
    platform::Window* main = windows->find(app::kMainWindowLabel);
    if (main == nullptr || !main->is_visible()) return;
    main->hide();
    hidden->store(true);
  });
  if (!hidden->load()) return capture();
  std::this_thread::sleep_for(settle_);
  // Showing the window from a destructor covers a capture that throws as well as one that returns.
  struct ShowAgain {
    OverlayVeil& veil;
    platform::WindowRegistry* windows;
    ~ShowAgain() {
      if (!veil.on_loop([windows = windows] {
            if (platform::Window* main = windows->find(app::kMainWindowLabel)) main->show();
          }))
        common::log::warning(kComponent, "the overlay could not be shown again after the screenshot");
    }
  } show_again{*this, windows};
  return capture();
}

}  // namespace capture_helper
