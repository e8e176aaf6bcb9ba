// The transcript PDF the shell writes itself (export_transcript_pdf), so every script is
// shaped and drawn; the page's own writer remains for the browser preview.
#pragma once

#include "app/module_context.h"

namespace transcript {

void install(app::ModuleContext& module);

}  // namespace transcript
