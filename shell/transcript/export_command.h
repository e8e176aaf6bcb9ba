// export_transcript_pdf {document, file_name}: renders the transcript, saves it in the
// desktop's download folder under a name not yet taken, and reports the saved file as the
// page's downloads are reported (halcyra-download-saved), also as the command's value.
#pragma once

#include "bridge/command_table.h"
#include "platform/emitter.h"
#include "platform/paths.h"

namespace transcript {

inline constexpr const char* kExportCommand = "export_transcript_pdf";

bridge::Json export_transcript_pdf(platform::Paths& paths, platform::Emitter& emitter, const bridge::Json& args);

}  // namespace transcript
