// Which sound-server source a capture records from.
#pragma once

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "capture/audio/capture.h"
#include "capture/audio/pcm_format.h"
#include "session.h"

namespace capture::audio::pulse {

struct CaptureDevice {
  std::string source_name;
  std::uint32_t source_index = 0;
  pa_sample_spec spec{};
  pa_channel_map channel_map{};
  std::string default_name;  // the default output ("system") or input ("mic") it was chosen by
};

// "system": the monitor of the default output; "mic": the default input.
// Returns nullopt when `stop` came first; throws StartFailure when there is none.
std::optional<CaptureDevice> find_capture_device(Session& session, Source source, const std::stop_token& stop);

struct ServerDefaults {
  std::string sink;
  std::string source;
};
std::optional<ServerDefaults> query_defaults(Session& session, const std::stop_token& stop);

// Format and channel layout, as one comparable text.
std::string describe_configuration(const pa_sample_spec& spec, const pa_channel_map& map);

std::optional<SampleType> sample_type_of(pa_sample_format_t format);
std::optional<PcmFormat> pcm_format_of(const pa_sample_spec& spec);

// The format to record in: the device's own when the sink decodes it (so the
// resampling happens once, in our converter), else float at the device's rate.
pa_sample_spec recording_spec_for(const pa_sample_spec& device);

}  // namespace capture::audio::pulse
