// PNG files in memory (libpng), 8-bit RGB, no extra chunks.
#pragma once

#include <string>

#include "screenshot/image.h"

namespace screenshot {

// Throws helper::HelperError (PNG encoding failed) when libpng reports an error.
std::string encode_png(const Image& image);

}  // namespace screenshot
