// The record stream of one capture, and the watch on the devices it depends on.
#pragma once

#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>

#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "../capture_lines.h"
#include "capture/audio/audio_sink.h"
#include "capture/audio/capture.h"
#include "devices.h"
#include "session.h"

namespace capture::audio::pulse {

// How a started capture ended: the exit status and the line for standard error.
struct Outcome {
  int status = 0;
  std::string line;
  // Standard output was closed by its reader: usually the parent is gone and
  // the helper is about to end with status 0, which the caller waits for.
  bool reader_gone = false;
};

class Recorder {
 public:
  Recorder(Session& session, Source source, CaptureDevice device, int stdout_fd, std::ostream& err);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Subscribes to device changes and connects the stream; returns once the
  // ready line is written. Returns false when `stop` came first; throws
  // StartFailure when the stream cannot start.
  bool start(const std::stop_token& stop);

  // Set once the capture must end.
  const std::optional<Outcome>& outcome() const { return outcome_; }

 private:
  static void on_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);
  static void on_moved(pa_stream* stream, void* self);
  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
  static void on_defaults(pa_context* context, const pa_server_info* info, void* self);
  static void on_source(pa_context* context, const pa_source_info* info, int eol, void* self);

  // Creates and connects the record stream in the device's current format.
  void connect_stream();
  void release_stream();
  // The captured output changed its format: record it in the new one.
  void follow_format(const pa_sample_spec& spec, const pa_channel_map& map);
  void track(pa_operation* operation);
  void read_available();
  void interrupt(Change change);
  void end(int status, std::string line);

  Session& session_;
  Source source_;
  CaptureDevice device_;
  ChangeWatch watch_;
  int stdout_fd_;
  std::ostream& err_;
  AudioSink sink_;
  pa_stream* stream_ = nullptr;
  std::vector<pa_operation*> queries_;  // cancelled on destruction so no callback outlives us
  bool ready_ = false;
  std::optional<Outcome> outcome_;
};

}  // namespace capture::audio::pulse
