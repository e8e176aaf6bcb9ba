// The audio path of the real service: how long a sample takes from the
// capture helper's write to the frame that carries it reaching the speech
// service, and how much CPU the service spends per second of two live
// channels. This program is also its own capture helper (argv[1] "system" or
// "mic"), so that the write time of each sound onset is known exactly.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "support/clients.h"
#include "support/service_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Reads the steady clock, which on Linux is shared by all processes, so a time written by the
// helper process can be subtracted from one taken in this process.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- helper mode -----------------------------------------------------------

// "bursts": 300 ms of silence, then 200 ms of tone, logging when each tone
// starts; "tone": continuous sound on both channels for the CPU measurement.
int run_as_helper(const std::string& source) {
  // A status query prints its JSON and ends at once; the comma operator makes the return value 0.
  if (source == "status") return std::printf(R"({"microphone":3})"), 0;
  const char* sound = std::getenv("BENCH_SOUND");
  const bool bursts = sound && std::string(sound) == "bursts";
  std::ofstream marks;
  // Only the "system" helper logs marks, so each burst has one writer. Append mode keeps the
  // earlier marks if the helper is started again during a run.
  if (const char* path = std::getenv("BENCH_MARKS"); path && source == "system") marks.open(path, std::ios::app);
  // Standard output carries the samples, so the ready line goes to standard error, in the form
  // that ready_device() recognises.
  std::fprintf(stderr, "HALCYRA_AUDIO_READY Bench %s\n", source.c_str());
  std::fflush(stderr);
  const pid_t parent = getppid();
  // 160 samples at 16 kHz are 10 ms of sound, which is why a block number times 10 gives
  // milliseconds below.
  std::vector<float> chunk(160);
  const auto start = Clock::now();
  for (long n = 0, block = 0;; ++block) {
    // A changed parent id means the process that started this helper is gone, so the endless loop
    // ends instead of leaving an orphan.
    if (getppid() != parent) return 0;
    // The position in the 500 ms cycle. Blocks 0 to 29 give 0 to 290 and are silent, blocks 30 to
    // 49 give 300 to 490 and carry the tone, and block 50 starts again at 0.
    const long in_cycle = (block * 10) % 500;
    const bool on = !bursts || in_cycle >= 300;
    for (float& s : chunk) {
      s = on ? static_cast<float>(0.3 * std::sin(2 * M_PI * 180 * static_cast<double>(n) / 16000)) : 0.0f;
      ++n;
    }
    // True for one block per cycle, the first with tone. The mark is taken before the write, so
    // the delay includes the write itself, and it is flushed because the benchmark reads the file
    // while this process may still be running.
    if (bursts && in_cycle == 300) marks << now_ns() << "\n" << std::flush;
    if (::write(1, chunk.data(), chunk.size() * sizeof(float)) < 0) return 0;
    // Waits for a time counted from the start and not from the last write, so late wake-ups do not
    // add up and the sound keeps real-time pace.
    std::this_thread::sleep_until(start + std::chrono::milliseconds((block + 1) * 10));
  }
}

// ---- a speech service that notes when each sound onset arrives -------------

class OnsetPeer {
 public:
  // Port 0 lets the system pick a free port; url() reads the chosen one back from the acceptor.
  OnsetPeer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      for (;;) {
        tcp::socket socket(io_);
        beast::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        // Reads block, so each connection gets its own thread and two channels can stream at once.
        // Only the accept thread adds to workers_.
        workers_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
      }
    });
  }
  ~OnsetPeer() {
    // The flag must be set before the connection below: accept() blocks, and the accept thread
    // checks the flag only once accept() returns.
    stopping_ = true;
    beast::error_code ignored;
    {
      tcp::socket poke(io_);
      poke.connect(acceptor_.local_endpoint(), ignored);
    }
    // The accept thread is joined first, so workers_ can no longer grow while it is walked. A
    // worker blocked in a read ends only when its connection does, so the service has to be gone
    // before the peer is destroyed.
    thread_.join();
    for (auto& w : workers_) w.join();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/x"; }
  std::vector<std::int64_t> onsets() {
    // Returns a copy under the lock, because workers may still be adding onsets.
    std::lock_guard lock(mutex_);
    return onsets_;
  }
  int connections() const { return connections_; }

 private:
  void serve(tcp::socket socket) {
    try {
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept();
      ++connections_;
      // Starts far above the 1600 threshold, so the first sound on a connection counts as an onset
      // even with no silence before it.
      long zeros = 1 << 20;
      for (bool first = true; !stopping_; first = false) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        // Taken before the samples are decoded, so the scan does not add to the measured delay.
        const auto arrived = now_ns();
        // The first message of a connection is skipped whatever its type, and later ones are
        // skipped unless binary.
        if (first || !ws.got_binary()) continue;
        const std::string data = beast::buffers_to_string(buffer.data());
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
          std::int16_t v;
          std::memcpy(&v, data.data() + i, 2);
          // The count of zeros runs on across messages, so silence split over several frames still
          // adds up. A lone zero where the tone crosses the axis adds one and is cleared by the
          // next sample.
          if (v == 0) {
            ++zeros;
            continue;
          }
          if (zeros >= 1600) {  // 100 ms of silence before: a new onset
            std::lock_guard lock(mutex_);
            onsets_.push_back(arrived);
          }
          zeros = 0;
        }
      }
    } catch (const std::exception&) {
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::int64_t> onsets_;
};

// The path of this program, which the service is given as its capture helper. readlink() adds no
// terminating null, so the string is built from the returned length; a failure gives an empty
// path.
std::string self_path() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::unique_ptr<audio_service::testing::UiClient> open_session(audio_service::testing::ServiceProcess& service,
                                                               const OnsetPeer& peer, bool mic) {
  using namespace audio_service::testing;
  // Connects as the UI would, starts a session and points the service at the local peer in place
  // of a real speech service. The caller keeps the returned client for as long as it measures.
  auto ui = std::make_unique<UiClient>(service.ws_port(), test_token);
  ui->send({{"action", "start"}});
  ui->send({{"action", "mic_transcription"}, {"enabled", mic}});
  ui->send({{"action", "set_token"}, {"token", "bench-key"}, {"ws_url", peer.url()}, {"expires_in_ms", 600000}});
  return ui;
}

// CPU time of every thread of the process, in nanoseconds (clock ticks are too coarse here).
double cpu_seconds(pid_t pid) {
  // Adds up the first field of each thread's schedstat, its time on a CPU in nanoseconds. A file
  // that can't be read adds nothing, and threads that have ended are not counted.
  double total_ns = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) total_ns += on_cpu_ns;
  }
  return total_ns / 1e9;
}

void AudioPathDelay(benchmark::State& state) {
  using namespace audio_service::testing;
  for (auto _ : state) {
    const std::string marks = "/tmp/audio-bench-marks-" + std::to_string(::getpid());
    // The helper appends, so marks left under the same name would otherwise mix with this run's.
    std::remove(marks.c_str());
    // Declared before the service so that it is destroyed after it; the peer's destructor waits
    // for the connections to end.
    OnsetPeer peer;
    auto env = managed_env(self_path());
    env["BENCH_SOUND"] = "bursts";
    env["BENCH_MARKS"] = marks;
    ServiceProcess service(env);
    service.wait_ready();
    // The microphone stays off, since its helper would send bursts of its own that have no marks.
    auto ui = open_session(service, peer, false);
    // With an argument of 20 this is 11 seconds: twenty cycles of 500 ms and one second for
    // start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 * state.range(0) + 1000));
    ui.reset();

    std::vector<std::int64_t> written;
    std::ifstream in(marks);
    for (std::int64_t t; in >> t;) written.push_back(t);
    const auto arrived = peer.onsets();
    // Pair each onset that arrived with the latest write before it.
    std::vector<double> delays;
    for (std::int64_t a : arrived) {
      // upper_bound finds the first write after the arrival, so the one before it is the match.
      // With writes at 300 and 800 ms, an arrival at 340 ms gives 40 ms. The pairing holds for
      // delays shorter than the 500 ms cycle.
      auto it = std::upper_bound(written.begin(), written.end(), a);
      if (it == written.begin()) continue;
      delays.push_back(static_cast<double>(a - *(it - 1)) / 1e6);
    }
    std::remove(marks.c_str());
    if (delays.size() < 3) {
      state.SkipWithError("too few sound onsets reached the speech peer");
      return;
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2];
    // With 20 delays the index is 20 * 95 / 100 = 19, the largest; with 40 it is 38, the second
    // largest. The median above takes the upper of the two middle values when the count is even.
    state.counters["p95_ms"] = delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
    state.counters["max_ms"] = delays.back();
    state.counters["onsets"] = static_cast<double>(delays.size());
  }
}
BENCHMARK(AudioPathDelay)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TwoLiveChannelsCpu(benchmark::State& state) {
  using namespace audio_service::testing;
  for (auto _ : state) {
    OnsetPeer peer;
    auto env = managed_env(self_path());
    env["BENCH_SOUND"] = "tone";
    ServiceProcess service(env);
    service.wait_ready();
    auto ui = open_session(service, peer, true);
    // A channel counts as connected once its WebSocket handshake is done. The deadline turns a
    // channel that never connects into a reported error instead of an endless wait.
    const auto deadline = Clock::now() + 10s;
    while (peer.connections() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (peer.connections() < 2) {
      state.SkipWithError("both channels did not start streaming");
      return;
    }
    // Gives the work of connecting time to settle, so that the first CPU reading starts from
    // steady streaming.
    std::this_thread::sleep_for(500ms);
    const double cpu_before = cpu_seconds(service.pid());
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    const double cpu = cpu_seconds(service.pid()) - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    // CPU milliseconds per second of real time, over the measured wall time because a sleep can
    // overrun: 0.05 s of CPU in 5 s gives 10.
    state.counters["cpu_ms_per_s"] = cpu * 1000 / wall;
  }
}
BENCHMARK(TwoLiveChannelsCpu)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library sees the arguments, because the service runs this same
  // program as its helper.
  if (argc > 1 &&
      (std::string(argv[1]) == "system" || std::string(argv[1]) == "mic" || std::string(argv[1]) == "status")) {
    return run_as_helper(argv[1]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
