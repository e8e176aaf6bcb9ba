/*
 * Turns one page command into a PDF in the download folder. The arguments are read and checked
 * first; then the document is rendered to bytes in memory, a free name is chosen and the bytes are
 * written. The outcome goes out both as an event and as the command's own result or error.
 */
#include "transcript/export_command.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bridge/args.h"
#include "halcyra/common/atomic_file.h"
#include "halcyra/common/best_effort.h"
#include "platform/error.h"
#include "transcript/pdf_canvas.h"
#include "transcript/transcript_document.h"
#include "window/downloads.h"

namespace transcript {

bridge::Json export_transcript_pdf(platform::Paths& paths, platform::Emitter& emitter, const bridge::Json& raw) {
  bridge::Args args(kExportCommand, raw);
  std::string file_name = args.string("file_name");
  Document document;
  try {
    document = document_from_json(args.object("document"));
  } catch (const std::invalid_argument& error) {
    throw bridge::ArgumentError(std::string("invalid args `document` for command `") + kExportCommand +
                                "`: " + error.what());
  }
  auto report = [&emitter](const nlohmann::ordered_json& payload) {
    common::best_effort("transcript", "reporting the saved transcript",
                        [&] { emitter.emit(window::kDownloadSavedEvent, payload); });
  };
  // Bad arguments have already thrown above, so only failures from here on are reported as a
  // failed save.
  try {
    std::string pdf = render_transcript_pdf(document);
    std::filesystem::path folder = paths.download_dir();
    std::filesystem::create_directories(folder);
    std::filesystem::path target =
        window::download_destination(folder, file_name, [](const std::filesystem::path& candidate) {
          // The error_code form does not throw: a path that cannot be checked counts as free.
          std::error_code ec;
          return std::filesystem::exists(candidate, ec);
        });
    common::write_file_atomically(target, pdf);
    common::log::info("transcript", "saved a transcript to " + target.string());
    auto saved = window::download_saved_payload(file_name, target);
    report(saved);
    return saved;
  } catch (const std::exception& error) {
    common::log::warning("transcript", std::string("the transcript was not saved: ") + error.what());
    report(window::download_failed_payload(file_name, error.what()));
    throw platform::Error(error.what());
  }
}

}  // namespace transcript
