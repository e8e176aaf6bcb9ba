// The capture against a real sound server. scripts/with-pulseaudio.sh starts a
// private one with outputs "halcyra_speaker" (default) and "halcyra_headphones"
// and input "halcyra_mic" (default), fed through the FIFO in HALCYRA_MIC_FIFO,
// so these tests may switch defaults freely.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halcyra/common/process.h"
#include "tone.h"

namespace capture::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// These are the same texts that capture_lines_test.cpp pins, so a change in wording has to be made
// in both places.
constexpr const char* system_ready = "HALCYRA_AUDIO_READY System audio (ScreenCaptureKit)";
constexpr const char* mic_ready = "HALCYRA_AUDIO_READY Microphone (macOS default input)";
constexpr const char* mic_reconnect = "The default input changed. Reconnecting microphone capture.";

// Collects a capture's two output streams on one thread, stderr first on every
// wake-up, so a sample that came before the ready line is always noticed.
class StreamReader {
 public:
  // Takes over both descriptors and starts reading at once, so the process under test does not
  // stall on a full pipe while a test does something else.
  StreamReader(int out_fd, int err_fd) : out_fd_(out_fd), err_fd_(err_fd) {
    thread_ = std::thread([this] { run(); });
  }
  // Joining comes first because the thread still polls these descriptors. It ends when both
  // streams have closed, so the writing process has to end before this can return.
  ~StreamReader() {
    if (thread_.joinable()) thread_.join();
    ::close(out_fd_);
    ::close(err_fd_);
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Waits until a line equal to (or, with `prefix`, starting with) `text` arrived.
  std::optional<std::string> wait_for_line(const std::string& text, std::chrono::milliseconds timeout,
                                           bool prefix = false) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // The predicate searches the lines from the start, so one that arrived before the call counts
    // too.
    changed_.wait_for(lock, timeout, [&] {
      for (const auto& line : lines_) {
        if (prefix ? line.starts_with(text) : line == text) {
          found = line;
          return true;
        }
      }
      // Once both streams have closed nothing more can arrive, so the wait ends early and found
      // stays empty.
      return done_;
    });
    return found;
  }

  // Waits until at least `count` samples arrived.
  bool wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The wait also ends when the streams close, so the count is checked again afterwards. A
    // sample is 4 bytes: 1600 samples need 6400 bytes.
    return changed_.wait_for(lock, timeout, [&] { return out_.size() / 4 >= count || done_; }) &&
           out_.size() / 4 >= count;
  }

  // Waits for both streams to close; after that lines() and samples() are complete. A second call
  // does nothing.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<float> samples() const {
    std::lock_guard lock(mutex_);
    // Rounds down, so up to 3 bytes of an unfinished sample are left out.
    std::vector<float> result(out_.size() / 4);
    std::memcpy(result.data(), out_.data(), result.size() * 4);
    return result;
  }
  std::size_t output_bytes() const {
    std::lock_guard lock(mutex_);
    return out_.size();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool samples_before_first_line() const {
    std::lock_guard lock(mutex_);
    return samples_before_first_line_;
  }

 private:
  void run() {
    bool out_open = true;
    bool err_open = true;
    std::string partial;
    char buffer[65536];
    while (out_open || err_open) {
      pollfd fds[2] = {{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
      if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0, which marks the
      // stream as ended.
      if (err_open && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(err_fd_, buffer, sizeof buffer);
        std::lock_guard lock(mutex_);
        if (n <= 0) {
          err_open = false;
          fds[0].fd = -1;
        } else {
          // A read may end in the middle of a line, so the rest stays in partial. After "ab", a
          // newline and "cd", the line "ab" is stored and "cd" waits for its newline.
          partial.append(buffer, static_cast<std::size_t>(n));
          for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
            lines_.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
          }
        }
        changed_.notify_all();
      }
      if (out_open && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
        std::lock_guard lock(mutex_);
        if (n <= 0) {
          out_open = false;
        } else {
          // lines_ holds complete lines, so output read while half a ready line still waits in
          // partial counts as too early.
          if (lines_.empty()) samples_before_first_line_ = true;
          out_.insert(out_.end(), buffer, buffer + n);
        }
        changed_.notify_all();
      }
      if (!err_open) fds[0].fd = -1;
      if (!out_open) fds[1].fd = -1;
    }
    std::lock_guard lock(mutex_);
    // Text the process left without a final newline still counts as a line.
    if (!partial.empty()) lines_.push_back(partial);
    // Set under the lock, so a waiter between its check and its sleep cannot miss the change.
    done_ = true;
    changed_.notify_all();
  }

  int out_fd_;
  int err_fd_;
  // Guards the collected output, the lines and both flags; mutable so that the const readers can
  // lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Bytes and not floats, because a read can end inside a sample.
  std::vector<char> out_;
  std::vector<std::string> lines_;
  bool samples_before_first_line_ = false;
  bool done_ = false;
  std::thread thread_;
};

// Waits for a child of ours, polling so a hang fails the test instead of blocking it.
std::optional<common::ExitStatus> wait_for_exit(common::Child& child, std::chrono::milliseconds timeout) {
  // Running out of time gives nullopt and leaves the child running, so the caller decides what to
  // do with it.
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (auto status = child.try_wait()) return status;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

std::string pactl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = common::run_and_capture(argv, "");
  // Records a failure without ending the test, and the output is returned either way.
  if (!result.status.success()) ADD_FAILURE() << "pactl failed: " << result.err;
  return result.out;
}

// Plays a 1 kHz tone of `seconds` into `sink` and waits until it has been played.
void play_tone(const std::string& sink, std::uint32_t rate, std::uint32_t channels, double seconds) {
  // The assertions below return from this helper alone: the calling test is marked as failed but
  // goes on.
  common::SpawnOptions options;
  options.argv = {"/usr/bin/pacat",
                  "--playback",
                  "--raw",
                  "--format=s16le",
                  "--rate=" + std::to_string(rate),
                  "--channels=" + std::to_string(channels),
                  "--device=" + sink};
  options.in = common::Stdio::pipe();
  common::Child player = common::spawn(options);
  const auto frames = static_cast<std::size_t>(seconds * rate);
  const auto bytes = testing::encode(testing::sine(1000.0, rate, frames), PcmFormat{SampleType::s16le, rate, channels});
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(player.stdin_fd(), bytes.data() + written, bytes.size() - written);
    ASSERT_GT(n, 0) << std::strerror(errno);
    written += static_cast<std::size_t>(n);
  }
  // End of input tells pacat to play out what it has buffered and exit, which the wait below
  // relies on.
  player.close_stdin();
  const auto status = wait_for_exit(player, 10s);
  ASSERT_TRUE(status && status->success()) << "pacat did not play the tone";
}

// Feeds the input a 1 kHz tone of `seconds` at 44.1 kHz mono, then enough
// silence to push the tone's end through the resampler.
void feed_microphone(double seconds) {
  const char* fifo = std::getenv("HALCYRA_MIC_FIFO");
  ASSERT_NE(fifo, nullptr) << "HALCYRA_MIC_FIFO is not set";
  const PcmFormat format{SampleType::s16le, 44100, 1};
  auto bytes = testing::encode(testing::sine(1000.0, 44100, static_cast<std::size_t>(seconds * 44100)), format);
  // 44100 / 5 frames of 2 bytes are 17640 zero bytes, or 0.2 s of s16 silence.
  bytes.resize(bytes.size() + 44100 / 5 * 2);
  // Opening a FIFO for writing blocks until a process has it open for reading; here that is the
  // server's pipe source.
  const int fd = ::open(fifo, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  ASSERT_EQ(written, bytes.size());
}

// The span of output where the tone is audible, found in 10 ms windows.
struct ToneSpan {
  // Sample indices, with end one past the last audible window. Both stay 0 when nothing is
  // audible.
  std::size_t begin = 0;
  std::size_t end = 0;
};
ToneSpan audible_span(const std::vector<float>& samples) {
  // 10 ms at 16 kHz. A shorter rest at the end of the samples is not looked at.
  constexpr std::size_t window = 160;
  ToneSpan span;
  bool seen = false;
  for (std::size_t at = 0; at + window <= samples.size(); at += window) {
    if (testing::rms(samples.data() + at, window) > 0.1) {
      if (!seen) span.begin = at;
      seen = true;
      // Moves on with each loud window, so a gap inside the tone does not split the span but
      // counts towards its length.
      span.end = at + window;
    }
  }
  return span;
}

// The tone without its first and last 50 ms, where the resampler's filter
// rings and adds crossings that are not the tone's.
std::vector<float> steady_part(const std::vector<float>& samples, const ToneSpan& span) {
  constexpr std::size_t edge = 800;
  // A span this short leaves nothing between the edges, and the iterators below would cross. A
  // span of 32000 samples keeps 30400.
  if (span.end - span.begin <= 2 * edge) return {};
  return {samples.begin() + static_cast<std::ptrdiff_t>(span.begin + edge),
          samples.begin() + static_cast<std::ptrdiff_t>(span.end - edge)};
}

struct Binary {
  std::string name;
  std::string path;
};

// Both the helper itself and the small driver that calls run_capture with a
// stop token: the helper ends by _exit, the driver by returning.
std::vector<Binary> binaries() {
  std::vector<Binary> result{{"driver", CAPTURE_AUDIO_DRIVER}};
#ifdef HALCYRA_CAPTURE_HELPER
  // The helper joins the list when the build defines its path; otherwise the driver is tested
  // alone.
  result.push_back({"helper", HALCYRA_CAPTURE_HELPER});
#endif
  return result;
}

class PulseCapture : public ::testing::TestWithParam<Binary> {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) {
      // Turns the skip into a failure where the services are required, so a run without a sound
      // server does not go unnoticed.
      if (std::getenv("HALCYRA_REQUIRE_SERVICES") != nullptr) {
        FAIL() << "PULSE_SERVER is not set: run this under scripts/with-pulseaudio.sh";
      }
      GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    }
    reset_devices();
  }

  // Earlier tests may have switched defaults or removed the input.
  static void reset_devices() {
    // The short lists of pactl are separated by tabs. With the tabs around it the name has to
    // match whole, so a longer name that contains it is not taken for this device.
    if (pactl({"list", "short", "sources"}).find("\thalcyra_mic\t") == std::string::npos) {
      const char* fifo = std::getenv("HALCYRA_MIC_FIFO");
      pactl({"load-module", "module-pipe-source", "source_name=halcyra_mic", std::string("file=") + (fifo ? fifo : ""),
             "format=s16le", "rate=44100", "channels=1"});
    }
    const std::string sinks = pactl({"list", "short", "sinks"});
    if (sinks.find("\thalcyra_speaker\t") == std::string::npos) {
      pactl(
          {"load-module", "module-null-sink", "sink_name=halcyra_speaker", "rate=48000", "channels=2", "format=s16le"});
    }
    if (sinks.find("\thalcyra_headphones\t") == std::string::npos) {
      pactl({"load-module", "module-null-sink", "sink_name=halcyra_headphones", "rate=44100", "channels=2",
             "format=s16le"});
    }
    // This comes last because a device must exist before it can be made the default.
    pactl({"set-default-sink", "halcyra_speaker"});
    pactl({"set-default-source", "halcyra_mic"});
  }

  struct Running {
    common::Child child;
    std::unique_ptr<StreamReader> reader;
  };

  Running start(const std::string& command, std::optional<std::vector<std::string>> env = std::nullopt) {
    common::SpawnOptions options;
    options.argv = {GetParam().path, command};
    options.env = std::move(env);
    options.in = common::Stdio::null();
    options.out = common::Stdio::pipe();
    options.err = common::Stdio::pipe();
    Running running{common::spawn(options), nullptr};
    // StreamReader closes what it is given, so it gets the released output descriptor and a
    // duplicate of the error descriptor, which stays with the child object.
    const int out = running.child.release_stdout();
    const int err = ::dup(running.child.stderr_fd());
    running.reader = std::make_unique<StreamReader>(out, err);
    return running;
  }

  static void stop(Running& running) {
    // Killing the capture closes the write ends of its pipes; without that finish() would wait for
    // as long as the capture runs.
    if (!running.child.reaped()) running.child.kill_and_wait();
    running.reader->finish();
  }
};

TEST_P(PulseCapture, SystemDeliversTheToneAt16kMono) {
  auto capture = start("system");
  ASSERT_TRUE(capture.reader->wait_for_line(system_ready, 10s)) << "no ready line";
  // 1600 samples are 0.1 s. Nothing has been played yet, so silence has to be delivered too.
  ASSERT_TRUE(capture.reader->wait_for_samples(1600, 5s)) << "no samples after the ready line";

  play_tone("halcyra_speaker", 48000, 2, 2.0);
  // Gives the end of the tone time to pass through the server and the capture before the capture
  // is killed.
  std::this_thread::sleep_for(300ms);
  stop(capture);

  EXPECT_FALSE(capture.reader->samples_before_first_line());
  // An exact comparison: the ready line and nothing else on standard error.
  EXPECT_EQ(capture.reader->lines(), std::vector<std::string>{system_ready});
  const auto samples = capture.reader->samples();
  // Only samples on standard output: any text would decode as wild values.
  for (float v : samples) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.01F) << v;
  const ToneSpan span = audible_span(samples);
  // 96000 frames played at 48 kHz stereo: a third of that, mono.
  EXPECT_NEAR(static_cast<double>(span.end - span.begin), 32000.0, 1600.0);
  EXPECT_NEAR(testing::measured_frequency(steady_part(samples, span), 16000), 1000.0, 5.0);
}

TEST_P(PulseCapture, MicRecordsTheDefaultInput) {
  auto capture = start("mic");
  ASSERT_TRUE(capture.reader->wait_for_line(mic_ready, 10s)) << "no ready line";

  // At 16 kHz, 1.2 s is 19200 samples; waiting for 18000 of them leaves room for what the filter
  // still holds.
  feed_microphone(1.0);
  // 1.2 s fed: the tone and the silence after it.
  EXPECT_TRUE(capture.reader->wait_for_samples(18000, 5s));
  stop(capture);

  EXPECT_FALSE(capture.reader->samples_before_first_line());
  const auto samples = capture.reader->samples();
  const ToneSpan span = audible_span(samples);
  // One second of tone at 16 kHz, give or take 50 ms.
  EXPECT_NEAR(static_cast<double>(span.end - span.begin), 16000.0, 800.0);
  EXPECT_NEAR(testing::measured_frequency(steady_part(samples, span), 16000), 1000.0, 5.0);
}

struct SwitchCase {
  std::string name;
  std::string command;
  std::string ready;
  std::vector<std::string> pactl_args;
  std::string line;  // exact, or a prefix ending in ": "
};

// What is done to the server while a capture runs, and the line that must follow. The second case
// makes an output's monitor the default input, and the third removes the input the capture is
// reading from.
const std::vector<SwitchCase> switch_cases = {
    {"system_default_output", "system", system_ready, {"set-default-sink", "halcyra_headphones"}, "Capture stopped: "},
    {"mic_default_input", "mic", mic_ready, {"set-default-source", "halcyra_headphones.monitor"}, mic_reconnect},
    {"mic_input_removed", "mic", mic_ready, {"unload-module", "module-pipe-source"}, mic_reconnect},
};

TEST_P(PulseCapture, DeviceChangesEndWithStatusTwo) {
  for (const SwitchCase& c : switch_cases) {
    SCOPED_TRACE(c.name);
    // SetUp ran once for the whole loop, and the case before has switched or removed a device.
    reset_devices();
    auto capture = start(c.command);
    ASSERT_TRUE(capture.reader->wait_for_line(c.ready, 10s));
    pactl(c.pactl_args);
    // A line that ends in a colon and a space has a reason behind it, so it is compared as a
    // prefix.
    const bool prefix = c.line.ends_with(": ");
    EXPECT_TRUE(capture.reader->wait_for_line(c.line, 5s, prefix)) << "no interruption line";
    const auto status = wait_for_exit(capture.child, 5s);
    ASSERT_TRUE(status.has_value()) << "the capture kept running";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 2);
    capture.reader->finish();
  }
}

TEST_P(PulseCapture, VolumeChangesDoNotEndTheCapture) {
  auto capture = start("system");
  ASSERT_TRUE(capture.reader->wait_for_line(system_ready, 10s));
  pactl({"set-sink-volume", "halcyra_speaker", "50%"});
  pactl({"set-source-volume", "halcyra_speaker.monitor", "70%"});
  pactl({"set-source-mute", "halcyra_speaker.monitor", "toggle"});
  // Counted after the changes, so the samples awaited below arrived later than these. 6000 samples
  // are 0.375 s, less than the 0.5 s played.
  const std::size_t before = capture.reader->output_bytes() / 4;
  play_tone("halcyra_speaker", 48000, 2, 0.5);
  EXPECT_TRUE(capture.reader->wait_for_samples(before + 6000, 5s)) << "samples stopped flowing";
  EXPECT_FALSE(capture.child.try_wait().has_value());
  stop(capture);
  // reset_devices() does not touch mute, so the toggle is undone here for the tests that follow.
  pactl({"set-source-mute", "halcyra_speaker.monitor", "0"});
}

TEST_P(PulseCapture, FailsWhenItsReaderGoesAway) {
  common::SpawnOptions options;
  options.argv = {GetParam().path, "system"};
  options.in = common::Stdio::null();
  options.out = common::Stdio::pipe();
  options.err = common::Stdio::pipe();
  common::Child child = common::spawn(options);
  ::close(child.release_stdout());
  // /dev/null gives end of file at once, so this reader in effect collects standard error alone.
  StreamReader reader(::open("/dev/null", O_RDONLY | O_CLOEXEC), ::dup(child.stderr_fd()));
  ASSERT_TRUE(reader.wait_for_line(system_ready, 10s));

  // Keeps samples coming, so that a write meets the closed pipe.
  play_tone("halcyra_speaker", 48000, 2, 0.5);
  const auto status = wait_for_exit(child, 5s);
  ASSERT_TRUE(status.has_value()) << "the capture kept running without a reader";
  // A failed output is status 1, while a device change or the end of the server is status 2.
  EXPECT_EQ(status->code, 1);
  reader.finish();
  EXPECT_EQ(reader.lines(), (std::vector<std::string>{system_ready, "Broken pipe"}));
}

TEST_P(PulseCapture, MicRefusesAnOutputMonitorAsInput) {
  // To the server a monitor is a source like others, but it carries the sound of an output, so the
  // capture has to refuse it before the ready line.
  pactl({"set-default-source", "halcyra_speaker.monitor"});
  auto capture = start("mic");
  const auto status = wait_for_exit(capture.child, 10s);
  capture.reader->finish();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(capture.reader->lines(), std::vector<std::string>{"No microphone is available."});
  EXPECT_EQ(capture.reader->output_bytes(), 0u);
}

TEST_P(PulseCapture, SystemWithoutAnyOutputFails) {
  // Unloading by module name removes both null sinks; reset_devices() loads them again for the
  // next test.
  pactl({"unload-module", "module-null-sink"});
  auto capture = start("system");
  const auto status = wait_for_exit(capture.child, 10s);
  capture.reader->finish();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(capture.reader->lines(), std::vector<std::string>{"No display is available."});
  EXPECT_EQ(capture.reader->output_bytes(), 0u);
}

TEST_P(PulseCapture, NoServerFailsWithItsReason) {
  auto env = common::current_environment();
  // The inherited entry goes first, so the new address is the only one in the environment.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("PULSE_SERVER="); });
  env.push_back("PULSE_SERVER=unix:/nonexistent/halcyra/native");
  for (const std::string command : {"system", "mic"}) {
    SCOPED_TRACE(command);
    auto capture = start(command, env);
    const auto status = wait_for_exit(capture.child, 10s);
    capture.reader->finish();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1);
    const auto lines = capture.reader->lines();
    // The reason's wording is not fixed here; the test asks for a single line that is neither
    // empty nor a ready line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].starts_with("HALCYRA_AUDIO_READY"));
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(capture.reader->output_bytes(), 0u);
  }
}

// As the audio service runs it: the parent holds the only reader of the
// samples, so its death first breaks the pipe and then orphans the capture.
TEST_P(PulseCapture, EndsWithStatusZeroWhenItsParentDies) {
  // Orphans come to us instead of init, so we can collect the capture's status.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // The process id keeps test runs side by side from sharing one file.
  const auto pid_file =
      std::filesystem::temp_directory_path() / ("halcyra-capture-orphan-" + std::to_string(::getpid()) + ".pid");
  std::filesystem::remove(pid_file);
  common::SpawnOptions options;
  options.argv = {CAPTURE_AUDIO_DRIVER, "--orphan", pid_file.string(), GetParam().path, "system"};
  options.in = common::Stdio::null();
  options.out = common::Stdio::null();
  options.err = common::Stdio::pipe();
  common::Child parent = common::spawn(options);
  StreamReader reader(::open("/dev/null", O_RDONLY | O_CLOEXEC), ::dup(parent.stderr_fd()));
  // The capture inherits its standard error from the driver, so its ready line arrives through the
  // driver's pipe.
  ASSERT_TRUE(reader.wait_for_line(system_ready, 10s));

  pid_t capture_pid = 0;
  std::ifstream(pid_file) >> capture_pid;
  std::filesystem::remove(pid_file);
  // The value is 0 when no number could be read, and waitpid() would take 0 to mean a child in our
  // own process group.
  ASSERT_GT(capture_pid, 0);
  parent.kill_and_wait();
  // Samples to write into the broken pipe.
  play_tone("halcyra_speaker", 48000, 2, 0.5);

  int raw = 0;
  pid_t ended = 0;
  const auto deadline = Clock::now() + 5s;
  while (ended == 0 && Clock::now() < deadline) {
    // Can collect the capture because it became our child when the driver died.
    ended = ::waitpid(capture_pid, &raw, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(20ms);
  }
  // Killed and collected so that it does not outlive the test. ended stays 0, so the assertion
  // below still fails.
  if (ended == 0) ::kill(capture_pid, SIGKILL), ::waitpid(capture_pid, &raw, 0);
  ASSERT_EQ(ended, capture_pid) << "the capture outlived its parent";
  EXPECT_TRUE(WIFEXITED(raw));
  // A broken pipe alone gives status 1, as in FailsWhenItsReaderGoesAway; the loss of the parent
  // has to take precedence over it.
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  reader.finish();
  EXPECT_EQ(reader.lines(), std::vector<std::string>{system_ready}) << "a clean end says nothing";
}

// Ends the server, so it runs on a server of its own (see CMakeLists.txt).
TEST_P(PulseCapture, ServerExitEndsWithStatusTwo) {
  auto capture = start("system");
  ASSERT_TRUE(capture.reader->wait_for_line(system_ready, 10s));
  // Asks the server to quit. The capture is already running, so this has to be reported as an
  // interruption with status 2 and not as a failed start.
  pactl({"exit"});
  EXPECT_TRUE(capture.reader->wait_for_line("Capture stopped: ", 5s, true));
  const auto status = wait_for_exit(capture.child, 5s);
  ASSERT_TRUE(status.has_value()) << "the capture kept running";
  EXPECT_EQ(status->code, 2);
  capture.reader->finish();
}

// Runs the suite once per binary, with the binary's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Binaries, PulseCapture, ::testing::ValuesIn(binaries()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace capture::audio
