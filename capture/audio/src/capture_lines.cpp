/*
 * Builds the text a capture prints and decides which device changes matter. ChangeWatch compares
 * what the server reports with the values stored at its construction, and a difference becomes a
 * Change; ends_capture then says whether the capture stops, and interruption_line words the
 * reason.
 */
#include "capture_lines.h"

#include <utility>

namespace capture::audio {

std::string_view ready_line(Source source) {
  return source == Source::system ? "HALCYRA_AUDIO_READY System audio (ScreenCaptureKit)"
                                  : "HALCYRA_AUDIO_READY Microphone (macOS default input)";
}

std::string interruption_line(Source source, Change change) {
  // The microphone has one line for every change, so `change` has no effect here and failed_line
  // can pass device_lost for any failure.
  if (source == Source::mic) return "The default input changed. Reconnecting microphone capture.";
  switch (change) {
    case Change::default_device:
      return stopped_line("The default output device changed.");
    case Change::device_configuration:
      return stopped_line("The output device configuration changed.");
    case Change::device_lost:
      return stopped_line("The output device is no longer available.");
  }
  return stopped_line("The output device changed.");
}

std::string stopped_line(std::string_view reason) { return "Capture stopped: " + std::string(reason); }

std::string failed_line(Source source, std::string_view reason) {
  if (source == Source::mic) return interruption_line(source, Change::device_lost);
  return stopped_line(reason);
}

bool ends_capture(Source source, Change change) {
  // Only a format change of the system output gives false; the same change on the microphone gives
  // true.
  return !(source == Source::system && change == Change::device_configuration);
}

ChangeWatch::ChangeWatch(Source source, std::string default_name, std::string configuration)
    : source_(source), default_name_(std::move(default_name)), configuration_(std::move(configuration)) {}

std::optional<Change> ChangeWatch::on_defaults(std::string_view default_sink, std::string_view default_source) const {
  // A new default input does not disturb a system capture, nor a new default output a microphone
  // one.
  const std::string_view current = source_ == Source::system ? default_sink : default_source;
  if (current != default_name_) return Change::default_device;
  return std::nullopt;
}

std::optional<Change> ChangeWatch::on_configuration(std::string_view configuration) const {
  // Volume, mute and idle/running changes arrive as the same event; only the
  // format and channel layout matter to the converter.
  if (configuration != configuration_) return Change::device_configuration;
  return std::nullopt;
}

}  // namespace capture::audio
