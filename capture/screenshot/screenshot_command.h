// "screenshot": one PNG of the main display, without the app's own windows,
// on standard output, written only once it is complete.
#pragma once

#include <string>

#include "screenshot/desktop.h"

namespace screenshot {

// The PNG bytes. Throws on any failure, before anything is written.
std::string take_screenshot(Desktop& desktop, const OwnApp& app);

void screenshot_command(Desktop& desktop, const OwnApp& app, int output_fd);

}  // namespace screenshot
