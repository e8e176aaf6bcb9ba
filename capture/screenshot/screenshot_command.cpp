#include "screenshot/screenshot_command.h"

#include "app/output.h"
#include "screenshot/png_encoder.h"
#include "screenshot/scale_rule.h"

namespace screenshot {

std::string take_screenshot(Desktop& desktop, const OwnApp& app) {
  DesktopSnapshot snapshot = desktop.capture_main_display(app);
  Image picture = leave_out_own_windows(snapshot.screen, snapshot.background, snapshot.stack);
  ImageSize size = screenshot_size(picture.width, picture.height);
  return encode_png(resize_by_area(picture, size.width, size.height));
}

void screenshot_command(Desktop& desktop, const OwnApp& app, int output_fd) {
  const std::string png = take_screenshot(desktop, app);
  helper::write_all(output_fd, png);
}

}  // namespace screenshot
