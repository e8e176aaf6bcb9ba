// The transcript drawn as a PDF with Pango and Cairo: text is shaped for every script (joined
// Arabic, Indic conjuncts, right-to-left runs) with the desktop's fonts, falling back per
// character to a font that has it, and the file keeps the text extractable as written.
#pragma once

#include <string>

#include "transcript/transcript_document.h"

namespace transcript {

// The PDF's bytes. Throws std::runtime_error when Cairo cannot write the document.
std::string render_transcript_pdf(const Document& document);

}  // namespace transcript
