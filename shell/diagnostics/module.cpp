#include "diagnostics/module.h"

#include "diagnostics/run_diagnostics.h"
#include "exclusion/module.h"

namespace diagnostics {

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;
  std::function<std::string()> web_engine_version = module.links.web_engine_version;
  if (!web_engine_version) web_engine_version = [&context] { return context.web_engine_version; };
  // The table outlives its commands, so the report may read the others' commands through it.
  Sources sources{context, commands, [] { return exclusion::installed(); }, std::move(web_engine_version)};
  commands.add("run_diagnostics", bridge::Kind::async,
               [sources](const bridge::Json&) { return bridge::Json(to_json(run_diagnostics(sources))); });
}

}  // namespace diagnostics
