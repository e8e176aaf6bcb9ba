/*
 * Builds the report one probe at a time, giving each a default so that a failed probe costs its
 * own value and not the report. The path, the engine version and the two command answers are read
 * on the calling thread. The scale factor and the capture record are computed together on the
 * event loop, with a bounded wait and the last known record as the fallback. What a failed probe
 * leaves out is logged as a warning.
 */
#include "diagnostics/run_diagnostics.h"

#include <cmath>
#include <exception>
#include <future>
#include <string>
#include <string_view>

#include "app/identity.h"
#include "halcyra/common/best_effort.h"

namespace diagnostics {
namespace {

constexpr std::string_view kComponent = "diagnostics";

void log_left_out(std::string_view what, const std::exception& error) {
  common::log::warning(kComponent, std::string(what) + " is left out of the report: " + error.what());
}

// Returns the path's own bytes without conversion; path_flags repairs invalid UTF-8 later. An
// empty result leaves both path flags false.
std::string executable_path_bytes(platform::Paths& paths) {
  try {
    return paths.executable_path().native();
  } catch (const std::exception& error) {
    log_left_out("the executable's path", error);
    return "";
  }
}

std::string engine_version(const Sources& sources) {
  // An unset function means the version is unknown, which is no failure and gets no warning.
  if (!sources.web_engine_version) return "";
  try {
    return sources.web_engine_version();
  } catch (const std::exception& error) {
    log_left_out("the web engine's version", error);
    return "";
  }
}

// Calls the handler directly on the current thread with an empty object, whatever kind the command
// was registered as. A command that is not registered gives null without a warning; one that
// throws gives null with a warning.
bridge::Json command_value(const Sources& sources, const char* name) {
  const bridge::Command* command = sources.commands.find(name);
  if (command == nullptr) return nullptr;
  try {
    return command->handler(bridge::Json::object());
  } catch (const std::exception& error) {
    log_left_out(std::string("the answer of ") + name, error);
    return nullptr;
  }
}

// Loop thread only.
double main_scale_factor(platform::WindowRegistry& windows) {
  platform::Window* main = windows.find(app::kMainWindowLabel);
  if (main == nullptr) return 1.0;
  try {
    double scale = main->scale_factor();
    // NaN, infinity, zero and negative values are all reported as 1.0.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
  } catch (const std::exception& error) {
    common::log::warning(kComponent, std::string("reading the scale factor failed, reporting 1.0: ") + error.what());
    return 1.0;
  }
}

struct LoopAnswer {
  double scale_factor = 1.0;
  exclusion::CaptureStatus capture;
};

// Window calls belong on the loop thread, so the scale factor is read there
// together with a fresh capture record; a loop that does not answer within
// kLoopWait gives 1.0 and the last known record.
LoopAnswer ask_loop(const Sources& sources) {
  auto capture = sources.capture ? sources.capture() : nullptr;
  // Holds the component by shared_ptr and nothing of this call's frame, because the task may run
  // after the wait has given up. The window registry is held by reference and must outlive the
  // queued task.
  auto compute = [capture, &windows = sources.context.windows] {
    LoopAnswer answer;
    answer.scale_factor = main_scale_factor(windows);
    if (capture) answer.capture = capture->apply_all_on_main();
    return answer;
  };
  auto fallback = [capture] {
    LoopAnswer answer;
    if (capture) answer.capture = capture->current_status();
    return answer;
  };
  // Posting and then waiting here would block the very thread that has to run the task.
  if (sources.context.loop.on_loop_thread()) return compute();

  auto promise = std::make_shared<std::promise<LoopAnswer>>();
  auto future = promise->get_future();
  bool posted = false;
  // A loop that is gone answers with the last known record below.
  common::best_effort(kComponent, "asking the event loop", [&] {
    posted = sources.context.loop.post([promise, compute] {
      // The exception travels through the promise, so future.get() throws it on the waiting
      // thread, where the fallback is chosen.
      try {
        promise->set_value(compute());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
  });
  if (!posted) return fallback();
  if (future.wait_for(kLoopWait) != std::future_status::ready) {
    common::log::warning(kComponent, "the event loop did not answer in time; reporting the last capture status");
    return fallback();
  }
  try {
    return future.get();
  } catch (const std::exception& error) {
    common::log::warning(
        kComponent, std::string("the event loop's answer failed; reporting the last capture status: ") + error.what());
    return fallback();
  }
}

}  // namespace

NativeDiagnostics run_diagnostics(const Sources& sources) {
  NativeDiagnostics report;
  report.app_version = app::kVersion;

  PathFlags flags = path_flags(executable_path_bytes(sources.context.paths));
  report.exe_path = flags.text;
  report.path_has_non_ascii = flags.has_non_ascii;
  report.path_has_spaces = flags.has_spaces;

  LoopAnswer loop_answer = ask_loop(sources);
  report.scale_factor = loop_answer.scale_factor;
  report.capture = loop_answer.capture;
  report.remote_session = report.capture.remote_session;

  report.webview2_version = engine_version(sources);
  report.service = command_value(sources, "audio_service_info");
  bridge::Json hotkeys = command_value(sources, "get_hotkey_report");
  // A null from a missing or failed command becomes an empty list here, while service above keeps
  // its null.
  report.hotkeys = hotkeys.is_array() ? hotkeys : bridge::Json::array();
  return report;
}

}  // namespace diagnostics
