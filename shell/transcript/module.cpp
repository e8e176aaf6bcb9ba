#include "transcript/module.h"

#include "transcript/export_command.h"

namespace transcript {

void install(app::ModuleContext& module) {
  platform::Paths& paths = module.shell.paths;
  platform::Emitter& emitter = module.shell.emitter;
  // Shaping a long session and writing the file take a moment: off the loop and the workers.
  module.commands.add(kExportCommand, bridge::Kind::blocking, [&paths, &emitter](const bridge::Json& args) {
    return export_transcript_pdf(paths, emitter, args);
  });
}

}  // namespace transcript
