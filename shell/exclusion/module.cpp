/*
 * Connects one CaptureExclusion to the shell. The command handlers and start steps share ownership
 * of it, while a process-wide weak reference lets the window-event hooks and installed() find it
 * without keeping it alive.
 */
#include "exclusion/module.h"

#include <mutex>

#include "bridge/args.h"

namespace exclusion {
namespace {

std::mutex installed_mutex;
// Guarded by installed_mutex. A later install replaces it, and once the last owner lets go,
// installed() gives null again.
std::weak_ptr<CaptureExclusion> installed_component;

}  // namespace

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  app::StartSteps& steps = module.steps;

  auto component = std::make_shared<CaptureExclusion>(context.loop, context.emitter, context.paths);
  {
    std::lock_guard lock(installed_mutex);
    installed_component = component;
  }

  commands.add("get_capture_status", bridge::Kind::async,
               [component](const bridge::Json&) { return bridge::Json(to_json(component->apply_all_and_wait())); });
  commands.add("set_capture_exclusion", bridge::Kind::async, [component](const bridge::Json& raw) {
    bool enabled = bridge::Args("set_capture_exclusion", raw).boolean("enabled");
    return bridge::Json(to_json(component->set_requested(enabled)));
  });
  // The UI fades its own content; the native window's opacity stays as it is.
  commands.add("set_window_opacity", bridge::Kind::async, [component](const bridge::Json& raw) {
    (void)bridge::Args("set_window_opacity", raw).u8("percent");
    // The percent is parsed only so that a bad value is refused; the answer still says
    // opacity_percent 100.
    return bridge::Json(to_json(component->apply_all_and_wait()));
  });

  steps.load_capture_preference = [component] { component->load_requested(); };
  steps.apply_capture_exclusion = [component] { component->apply_all_on_main(); };
  steps.start_capture_verifier = [component] { component->start_verifier(); };
  // Plain functions that look the component up on each call, so the hooks own nothing.
  module.hooks.exclusion_requested = requested;
  module.hooks.reapply_exclusion = reapply;
}

std::shared_ptr<CaptureExclusion> installed() {
  std::lock_guard lock(installed_mutex);
  return installed_component.lock();
}

bool requested() {
  auto component = installed();
  // The local shared_ptr keeps the component alive for the length of the call.
  return component && component->requested();
}

void reapply() {
  if (auto component = installed()) component->reapply();
}

}  // namespace exclusion
