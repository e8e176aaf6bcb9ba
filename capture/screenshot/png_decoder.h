// Reading a PNG file (libpng), any colour type, into RGBA pixels.
#pragma once

#include <string>

#include "screenshot/image.h"

namespace screenshot {

// Throws screenshot::DesktopError when `bytes` is not one complete, valid PNG file.
Image decode_png(const std::string& bytes);

}  // namespace screenshot
