/*
 * Registers the commands that save, load and clear the sign-in session, each a thin call into the
 * session store. The handlers keep a reference to the shell's paths, so the shell context must
 * outlive the command table.
 */
#include "secure_store/module.h"

#include "bridge/args.h"
#include "secure_store/session_store.h"

namespace secure_store {

void install(app::ModuleContext& module) {
  app::ShellContext& context = module.shell;
  bridge::CommandTable& commands = module.commands;

  platform::Paths& paths = context.paths;
  // Each call runs the helper and waits for it, so they go to the blocking pool.
  commands.add("secure_session_save", bridge::Kind::blocking, [&paths](const bridge::Json& args) -> bridge::Json {
    // A missing or non-string "data" fails here, before the helper starts.
    save_session(paths, bridge::Args("secure_session_save", args).string("data"));
    return nullptr;
  });
  commands.add("secure_session_load", bridge::Kind::blocking, [&paths](const bridge::Json&) -> bridge::Json {
    auto session = load_session(paths);
    // JSON null tells the page that nothing is stored.
    return session ? bridge::Json(*session) : bridge::Json(nullptr);
  });
  commands.add("secure_session_clear", bridge::Kind::blocking, [&paths](const bridge::Json&) -> bridge::Json {
    clear_session(paths);
    return nullptr;
  });
}

}  // namespace secure_store
