#include "diagnostics/module.h"

#include "diagnostics/run_diagnostics.h"
#include "exclusion/module.h"

namespace diagnostics {

void install(app::ShellContext& context, bridge::CommandTable& commands, app::StartSteps& steps,
             std::function<std::string()> web_engine_version) {
  (void)steps;
  // The table outlives its commands, so the report may read the others' commands through it.
  Sources sources{context, commands, [] { return exclusion::installed(); }, std::move(web_engine_version)};
  commands.add("run_diagnostics", bridge::Kind::async,
               [sources](const bridge::Json&) { return bridge::Json(to_json(run_diagnostics(sources))); });
}

}  // namespace diagnostics
