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

// Decides, from what the sound server reports, whether the capture must end.
class ChangeWatch {
 public:
  // `default_name` is the default output ("system") or input ("mic") at start;
  // `configuration` describes the captured device's format and channel layout.
  ChangeWatch(Source source, std::string default_name, std::string configuration);

  std::optional<Change> on_defaults(std::string_view default_sink,
                                    std::string_view default_source) const;
  std::optional<Change> on_configuration(std::string_view configuration) const;

 private:
  Source source_;
  std::string default_name_;
  std::string configuration_;
};

}  // namespace capture::audio
