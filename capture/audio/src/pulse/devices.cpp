/*
 * Finds the source to record from and translates PulseAudio's sample formats into the sink's own.
 * Each lookup starts an asynchronous query and waits on the session while a callback fills a
 * result object in the waiting function. find_capture_device asks for the server defaults first,
 * then follows the default sink to its monitor or takes the default source directly. A stop during
 * a wait comes back as nullopt, and having nothing to record is thrown as StartFailure.
 */
#include "devices.h"

#include <pulse/introspect.h>

namespace capture::audio::pulse {
namespace {

// What an introspection callback found; `found` stays false for "no such entity".
struct SourceLookup {
  bool found = false;
  bool is_monitor = false;
  CaptureDevice device;
};

struct SinkLookup {
  bool found = false;
  std::string monitor_name;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
  auto* result = static_cast<std::optional<ServerDefaults>*>(userdata);
  // Null info means the query failed; the optional stays empty and query_defaults throws for it.
  if (info == nullptr) return;
  *result = ServerDefaults{info->default_sink_name ? info->default_sink_name : "",
                           info->default_source_name ? info->default_source_name : ""};
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* result = static_cast<SourceLookup*>(userdata);
  // The answer comes as a list: one call with the entry, then a closing call with eol set and no
  // entry. An unknown name brings only a call with nonzero eol, which leaves `found` false.
  if (eol != 0 || info == nullptr) return;
  result->found = true;
  // A source that is not a monitor has PA_INVALID_INDEX here.
  result->is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  // `info` is valid only during the callback, so the name is copied into a string.
  result->device.source_name = info->name;
  result->device.source_index = info->index;
  result->device.spec = info->sample_spec;
  result->device.channel_map = info->channel_map;
}

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* result = static_cast<SinkLookup*>(userdata);
  if (eol != 0 || info == nullptr) return;
  result->found = true;
  result->monitor_name = info->monitor_source_name ? info->monitor_source_name : "";
}

// A zero rate or channel count would leave the sink without a converter, and the capture would run
// without writing a sample.
bool usable(const pa_sample_spec& spec) { return spec.channels > 0 && spec.rate > 0; }

// Looks a source up by name; a missing source is not an error here.
std::optional<SourceLookup> lookup_source(Session& session, const std::string& name, const std::stop_token& stop) {
  SourceLookup lookup;
  if (!session.wait(pa_context_get_source_info_by_name(session.context(), name.c_str(), on_source_info, &lookup),
                    stop)) {
    return std::nullopt;
  }
  return lookup;
}

std::optional<CaptureDevice> find_system_device(Session& session, const ServerDefaults& defaults,
                                                const std::stop_token& stop) {
  // The helper's own error for "system" without anything to capture (code 4).
  const std::string no_output = "No display is available.";
  if (defaults.sink.empty()) throw StartFailure(no_output);
  SinkLookup sink;
  if (!session.wait(pa_context_get_sink_info_by_name(session.context(), defaults.sink.c_str(), on_sink_info, &sink),
                    stop)) {
    return std::nullopt;
  }
  // The default's name came from an earlier query, so the sink may be gone by now.
  if (!sink.found || sink.monitor_name.empty()) throw StartFailure(no_output);
  auto monitor = lookup_source(session, sink.monitor_name, stop);
  if (!monitor) return std::nullopt;
  if (!monitor->found || !usable(monitor->device.spec)) throw StartFailure(no_output);
  // Holds the sink's name, not the monitor's, because ChangeWatch compares it with the default
  // sink for a system capture.
  monitor->device.default_name = defaults.sink;
  return monitor->device;
}

std::optional<CaptureDevice> find_mic_device(Session& session, const ServerDefaults& defaults,
                                             const std::stop_token& stop) {
  const std::string no_mic = "No microphone is available.";
  if (defaults.source.empty()) throw StartFailure(no_mic);
  auto input = lookup_source(session, defaults.source, stop);
  if (!input) return std::nullopt;
  // Without a microphone the server makes an output's monitor the default
  // input; recording it would caption the meeting's audio as the user's voice.
  if (!input->found || input->is_monitor || !usable(input->device.spec)) {
    throw StartFailure(no_mic);
  }
  input->device.default_name = defaults.source;
  return input->device;
}

}  // namespace

std::optional<ServerDefaults> query_defaults(Session& session, const std::stop_token& stop) {
  std::optional<ServerDefaults> defaults;
  if (!session.wait(pa_context_get_server_info(session.context(), on_server_info, &defaults), stop)) {
    return std::nullopt;
  }
  // The error code goes along because run_capture words a refused microphone access by it.
  if (!defaults) throw StartFailure(session.last_error(), session.last_error_code());
  return defaults;
}

std::optional<CaptureDevice> find_capture_device(Session& session, Source source, const std::stop_token& stop) {
  const auto defaults = query_defaults(session, stop);
  if (!defaults) return std::nullopt;
  return source == Source::system ? find_system_device(session, *defaults, stop)
                                  : find_mic_device(session, *defaults, stop);
}

// The rate is part of the text, so a change of rate counts as a change of configuration too. A
// stereo device may read "s16le 2ch 48000Hz front-left,front-right".
std::string describe_configuration(const pa_sample_spec& spec, const pa_channel_map& map) {
  char spec_text[PA_SAMPLE_SPEC_SNPRINT_MAX];
  char map_text[PA_CHANNEL_MAP_SNPRINT_MAX];
  pa_sample_spec_snprint(spec_text, sizeof spec_text, &spec);
  pa_channel_map_snprint(map_text, sizeof map_text, &map);
  return std::string(spec_text) + " " + map_text;
}

std::optional<SampleType> sample_type_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleType::u8;
    case PA_SAMPLE_S16LE:
      return SampleType::s16le;
    case PA_SAMPLE_S16BE:
      return SampleType::s16be;
    case PA_SAMPLE_S24LE:
      return SampleType::s24le;
    case PA_SAMPLE_S24BE:
      return SampleType::s24be;
    case PA_SAMPLE_S24_32LE:
      return SampleType::s24_32le;
    case PA_SAMPLE_S24_32BE:
      return SampleType::s24_32be;
    case PA_SAMPLE_S32LE:
      return SampleType::s32le;
    case PA_SAMPLE_S32BE:
      return SampleType::s32be;
    case PA_SAMPLE_FLOAT32LE:
      return SampleType::f32le;
    case PA_SAMPLE_FLOAT32BE:
      return SampleType::f32be;
    // A-law and mu-law end up here, along with invalid values.
    default:
      return std::nullopt;
  }
}

std::optional<PcmFormat> pcm_format_of(const pa_sample_spec& spec) {
  const auto type = sample_type_of(spec.format);
  if (!type) return std::nullopt;
  return PcmFormat{*type, spec.rate, spec.channels};
}

pa_sample_spec recording_spec_for(const pa_sample_spec& device) {
  pa_sample_spec spec = device;
  // An A-law device at 8000 Hz is recorded as f32le at 8000 Hz with its channel count kept, so
  // pcm_format_of always knows the resulting format.
  if (!sample_type_of(spec.format)) spec.format = PA_SAMPLE_FLOAT32LE;
  return spec;
}

}  // namespace capture::audio::pulse
