// The text lines a capture writes to standard error, and which device events
// end it. Callers (the audio service) match these lines exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "capture/audio/capture.h"

namespace capture::audio {

std::string_view ready_line(Source source);

// Why a running capture ends with status 2.
enum class Change {
  default_device,        // another default output ("system") or input ("mic")
  device_configuration,  // the captured device's sample format or channel layout
  device_lost,           // the captured device went away or the stream was moved off it
};

std::string interruption_line(Source source, Change change);
// The stream stopped on its own; `reason` is the sound server's description.
std::string stopped_line(std::string_view reason);
// The line for a stream of `source` that failed or lost its server: "system"
// names the reason, "mic" asks to be started again like any other change of
// its input (the caller knows only that line).
std::string failed_line(Source source, std::string_view reason);

// Whether a change ends the capture (status 2). Another sample format or
// channel layout of the output "system" records is followed instead: the
// stream is connected again in the new format, and the sink starts a new
// converter for it.
bool ends_capture(Source source, Change change);

// Decides, from what the sound server reports, whether the capture must end.
class ChangeWatch {
 public:
  // `default_name` is the default output ("system") or input ("mic") at start;
  // `configuration` describes the captured device's format and channel layout.
  ChangeWatch(Source source, std::string default_name, std::string configuration);

  std::optional<Change> on_defaults(std::string_view default_sink, std::string_view default_source) const;
  std::optional<Change> on_configuration(std::string_view configuration) const;

 private:
  Source source_;
  std::string default_name_;
  std::string configuration_;
};

}  // namespace capture::audio
