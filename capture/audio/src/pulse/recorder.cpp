/*
 * Runs the record stream and feeds its buffers to the sink while watching for device changes.
 * PulseAudio's callbacks do the work as the session is iterated; an ending is stored there as an
 * outcome, which start() and the caller's loop check between iterations. A server event only says
 * that something changed, so on_event sends a query and the answer goes to ChangeWatch. A format
 * change of the system output replaces the stream, while other changes it reports end the capture.
 * The session must outlive the recorder, whose destructor still uses its context.
 */
#include "recorder.h"

#include <pulse/error.h>
#include <pulse/introspect.h>

#include <ostream>
#include <span>
#include <system_error>
#include <utility>

#include "../sample_output.h"

namespace capture::audio::pulse {
namespace {

// About 10 ms per delivery, like a 480-frame tap at 48 kHz.
constexpr pa_usec_t fragment_usec = 10'000;

std::string stream_name(Source source) { return source == Source::system ? "System audio" : "Microphone"; }

}  // namespace

// `device` is already moved from when watch_ is set up, so device_ is read instead; this relies on
// device_ being declared before watch_. The sink's callback holds `this`, so the object must stay
// where it is.
Recorder::Recorder(Session& session, Source source, CaptureDevice device, int stdout_fd, std::ostream& err)
    : session_(session),
      source_(source),
      device_(std::move(device)),
      watch_(source, device_.default_name, describe_configuration(device_.spec, device_.channel_map)),
      stdout_fd_(stdout_fd),
      err_(err),
      sink_([this](std::span<const float> samples) { write_samples(stdout_fd_, samples); }) {}

Recorder::~Recorder() {
  for (pa_operation* query : queries_) {
    pa_operation_cancel(query);
    pa_operation_unref(query);
  }
  pa_context_set_subscribe_callback(session_.context(), nullptr, nullptr);
  release_stream();
}

void Recorder::release_stream() {
  if (stream_ == nullptr) return;
  // Callbacks go first, or the old stream's termination could reach on_state and end a capture
  // that is only being reconnected.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void Recorder::connect_stream() {
  pa_context* context = session_.context();
  const pa_sample_spec spec = recording_spec_for(device_.spec);
  stream_ = pa_stream_new(context, stream_name(source_).c_str(), &spec, &device_.channel_map);
  if (stream_ == nullptr) throw StartFailure(session_.last_error(), session_.last_error_code());
  pa_stream_set_state_callback(stream_, on_state, this);
  pa_stream_set_read_callback(stream_, on_read, this);
  pa_stream_set_moved_callback(stream_, on_moved, this);

  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // Stereo s16le at 48 kHz gives 480 frames * 4 bytes = 1920.
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragment_usec, &spec));
  if (pa_stream_connect_record(stream_, device_.source_name.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    throw StartFailure(session_.last_error(), session_.last_error_code());
  }
}

void Recorder::follow_format(const pa_sample_spec& spec, const pa_channel_map& map) {
  device_.spec = spec;
  device_.channel_map = map;
  // Without a new watch, each later event for this source would still differ from the old
  // configuration and reconnect the stream again.
  watch_ = ChangeWatch(source_, device_.default_name, describe_configuration(spec, map));
  release_stream();
  try {
    // Connected again without a second ready line: the caller sees one
    // stream whose samples continue after the change.
    connect_stream();
  } catch (const StartFailure& failure) {
    // Caught here because this runs inside a PulseAudio callback, and an exception must not unwind
    // through the C library.
    end(2, failed_line(source_, failure.what()));
  }
}

bool Recorder::start(const std::stop_token& stop) {
  pa_context* context = session_.context();
  pa_context_set_subscribe_callback(context, on_event, this);
  const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
  // Subscribing comes before the defaults are read again, so a change is seen either by that query
  // or as an event.
  if (!session_.wait(pa_context_subscribe(context, mask, nullptr, nullptr), stop)) return false;
  // A default that changed between choosing the device and subscribing.
  if (auto defaults = query_defaults(session_, stop)) {
    if (auto change = watch_.on_defaults(defaults->sink, defaults->source)) interrupt(*change);
  } else {
    return false;
  }
  // Not a failure to start: the caller's loop sees the outcome and returns its status.
  if (outcome_) return true;

  connect_stream();
  while (!ready_ && !outcome_) {
    if (stop.stop_requested()) return false;
    // Reads stream_ on each pass, since a format change during iterate() may have replaced the
    // stream.
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    // A failure before the stream is ready is thrown and gives status 1; on_state turns later ones
    // into an interruption with status 2.
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED ||
        !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      throw StartFailure(session_.last_error(), session_.last_error_code());
    }
    session_.iterate();
  }
  return true;
}

void Recorder::on_state(pa_stream* stream, void* self) {
  auto* recorder = static_cast<Recorder*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      if (!recorder->ready_) {
        // The caller waits for this line before it reads samples.
        recorder->err_ << ready_line(recorder->source_) << '\n' << std::flush;
        recorder->ready_ = true;
      }
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      if (recorder->ready_) recorder->end(2, failed_line(recorder->source_, recorder->session_.last_error()));
      break;
    default:
      break;
  }
}

void Recorder::on_read(pa_stream*, std::size_t, void* self) { static_cast<Recorder*>(self)->read_available(); }

void Recorder::read_available() {
  while (!outcome_ && pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) {
      end(2, failed_line(source_, session_.last_error()));
      return;
    }
    // Nothing was handed out, so there is nothing to drop either.
    if (bytes == 0) return;
    const auto format = pcm_format_of(*pa_stream_get_sample_spec(stream_));
    // data is null for a hole in the stream; samples before the ready line are
    // never written, the caller must see the line first.
    if (data != nullptr && ready_ && format) {
      try {
        sink_.write(*format, std::span(static_cast<const std::byte*>(data), bytes));
      } catch (const std::system_error& error) {
        if (error.code() == std::errc::broken_pipe) {
          // Flagged apart from other write errors: capture_until_done gives the parent's end time
          // to arrive as a stop and then returns 0 instead of this status.
          if (!outcome_) outcome_ = Outcome{1, error.code().message(), /*reader_gone=*/true};
        } else {
          end(1, error.code().message());
        }
      }
    }
    // Needed for skipped buffers and holes too; without it the next peek would return the same
    // fragment and the loop would not advance.
    pa_stream_drop(stream_);
  }
}

void Recorder::on_moved(pa_stream*, void* self) { static_cast<Recorder*>(self)->interrupt(Change::device_lost); }

void Recorder::on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
  auto* recorder = static_cast<Recorder*>(self);
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  pa_operation* query = nullptr;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    query = pa_context_get_server_info(context, on_defaults, self);
  } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && index == recorder->device_.source_index) {
    // A removed source can no longer be queried, so the event alone decides.
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      recorder->interrupt(Change::device_lost);
      return;
    }
    query = pa_context_get_source_info_by_index(context, index, on_source, self);
  }
  if (query != nullptr) recorder->track(query);
}

void Recorder::track(pa_operation* operation) {
  // Clears finished queries whenever a new one is added, so the list does not grow with the number
  // of events. Each entry's reference is released once, here or in the destructor.
  std::erase_if(queries_, [](pa_operation* query) {
    if (pa_operation_get_state(query) == PA_OPERATION_RUNNING) return false;
    pa_operation_unref(query);
    return true;
  });
  queries_.push_back(operation);
}

void Recorder::on_defaults(pa_context*, const pa_server_info* info, void* self) {
  if (info == nullptr) return;
  auto* recorder = static_cast<Recorder*>(self);
  const auto change = recorder->watch_.on_defaults(info->default_sink_name ? info->default_sink_name : "",
                                                   info->default_source_name ? info->default_source_name : "");
  if (change) recorder->interrupt(*change);
}

void Recorder::on_source(pa_context*, const pa_source_info* info, int eol, void* self) {
  if (eol != 0 || info == nullptr) return;
  auto* recorder = static_cast<Recorder*>(self);
  const auto change = recorder->watch_.on_configuration(describe_configuration(info->sample_spec, info->channel_map));
  if (!change) return;
  if (ends_capture(recorder->source_, *change)) {
    recorder->interrupt(*change);
  } else {
    recorder->follow_format(info->sample_spec, info->channel_map);
  }
}

void Recorder::interrupt(Change change) { end(2, interruption_line(source_, change)); }

void Recorder::end(int status, std::string line) {
  // The first cause wins: if the default device changes and the stream then fails, the line still
  // names the device change.
  if (!outcome_) outcome_ = Outcome{status, std::move(line)};
}

}  // namespace capture::audio::pulse
