/*
 * Runs the audio service in a loop: pick a launch, start it, watch it until it ends, record the
 * end, pause, and go round again. run_once resets the published ServiceInfo for the new attempt
 * and hands over to watch, whose text is the reason for the end; an empty optional means shutdown
 * and ends the loop. record_end must come before pause_before_next, because the pause is worked
 * out from the history it updates. Progress reaches the rest of the shell through the shared
 * Service, while shutdown and restart requests arrive as flags that are polled.
 */
#include "sidecar/supervisor.h"

#include <deque>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "halcyra/common/best_effort.h"
#include "halcyra/common/thread_name.h"
#include "sidecar/service_log.h"
#include "sidecar/temp_folder.h"
#include "sidecar/token.h"

namespace sidecar {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
constexpr std::string_view kComponent = "audio-service";
using TimePoint = std::chrono::steady_clock::time_point;

// Two calls may yield different folders, since private_temp_folder can create a fresh one each
// time.
fs::path temp_base() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  return private_temp_folder(ec ? fs::path("/tmp") : tmp);
}

fs::path resolve_log_dir(platform::Paths& paths) {
  try {
    return paths.app_log_dir();
  } catch (const std::exception& error) {
    fs::path fallback = temp_base() / "logs";
    common::log::warning(kComponent,
                         std::string("no log folder (") + error.what() + "); the service logs to " + fallback.string());
    return fallback;
  }
}

fs::path resolve_run_dir(platform::Paths& paths) {
  try {
    return paths.app_data_dir() / "run";
  } catch (const std::exception& error) {
    fs::path fallback = temp_base();
    common::log::warning(
        kComponent, std::string("no data folder (") + error.what() + "); the ready file goes to " + fallback.string());
    return fallback;
  }
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Supervisor {
 public:
  Supervisor(std::shared_ptr<Service> service, const SupervisorSetup& setup)
      : service_(std::move(service)), setup_(setup), clock_(service_->clock), flags_(service_->flags) {}

  void run() {
    prepare_files();
    while (!flags_.shutting_down.load()) {
      auto launches = resolve_launches(setup_.roots);
      if (launches.empty()) return report_missing();
      // cursor_ can pass the end of the list, which is resolved anew each round: with 3 launches,
      // a cursor of 3 starts again at index 0.
      const Launch launch = launches[cursor_ % launches.size()];

      TimePoint started{};
      std::optional<std::string> reason = run_once(launch, started);
      service_->end_run();
      // The flag is checked again because a shutdown can itself end the run, and that must not be
      // recorded as a failure.
      if (!reason || flags_.shutting_down.load()) return;
      auto run_time = clock_.monotonic_now() - started;
      record_end(*reason);
      if (!pause_before_next(run_time)) return;
      ++restarts_;
    }
  }

 private:
  void prepare_files() {
    log_dir_ = resolve_log_dir(setup_.paths);
    std::error_code ec;
    fs::create_directories(log_dir_, ec);
    rotate_service_log(log_dir_);
    log_path_ = service_log_path(log_dir_);

    fs::path run_dir = resolve_run_dir(setup_.paths);
    fs::create_directories(run_dir, ec);
    ready_file_ = run_dir / ("audio-ready-" + std::to_string(setup_.spawn.shell_pid) + ".json");
  }

  void report_missing() {
    service_->update([&](ServiceInfo& info) {
      info.state = "failed";
      info.mode = "missing";
      info.last_error = kMissingText;
      info.log_path = log_path_.string();
    });
  }

  // One run from its start to its end. Returns why it ended, or nothing when
  // the shell is shutting down.
  std::optional<std::string> run_once(const Launch& launch, TimePoint& started) {
    std::string token;
    std::optional<std::string> failure;
    try {
      token = random_token();
    } catch (const std::exception& e) {
      failure = std::string("could not start the audio service: ") + e.what();
    }
    // A new number per attempt tells this process from earlier ones, so a late ready line from an
    // old reader is not taken for this one's.
    uint32_t generation = service_->next_generation();
    uint64_t now_ms = clock_.unix_ms();
    service_->update([&](ServiceInfo& info) {
      info.state = restarts_ == 0 ? "starting" : "restarting";
      info.http_port = 0;
      info.ws_port = 0;
      info.token = token;
      info.mode = launch.mode;
      info.executable = launch.program.string();
      info.log_path = log_path_.string();
      info.restarts = restarts_;
      info.build.clear();
      info.pid = 0;
      info.started_ms = now_ms;
      info.ready_ms = 0;
    });
    started = clock_.monotonic_now();
    // A token failure is returned only now, so the attempt is published and has a start time like
    // any other.
    if (failure) return failure;

    SpawnRequest request{launch, token, ready_file_, log_path_, generation};
    try {
      bool started_process = service_->start_into_slot([&] {
        return spawn_once(request, setup_.spawn, service_, [&](pid_t pid) {
          service_->update([&](ServiceInfo& info) { info.pid = static_cast<uint32_t>(pid); });
        });
      });
      if (!started_process) return std::nullopt;
    } catch (const SpawnError& e) {
      return std::string(e.what());
    }
    return watch(started);
  }

  std::optional<std::string> watch(TimePoint started) {
    for (;;) {
      clock_.sleep_for(kWatchRound);
      if (flags_.shutting_down.load()) return std::nullopt;
      if (auto status = service_->poll_child()) return "audio service exited (" + describe_exit(*status) + ")";
      // The ready file is a second way to learn of readiness, for when no ready line gets through;
      // it is tried every round until the state is "ready".
      if (service_->snapshot().state != "ready") {
        if (auto content = read_whole_file(ready_file_)) service_->apply_ready(*content);
      }
      if (service_->snapshot().state != "ready" && clock_.monotonic_now() - started > kReadyLimit) {
        service_->kill_child();
        return std::string("audio service did not report ready within 30 s");
      }
      // exchange takes the request, so it is acted on once. With the history cleared, record_end
      // adds this run alone, and the next pause is 1 s, or 300 ms if the run lasted over 60 s.
      if (flags_.restart_requested.exchange(false)) {
        service_->kill_child();
        history_.clear();
        return std::string("restart requested");
      }
    }
  }

  void record_end(const std::string& reason) {
    // A run that never became ready moves on to the next way of starting it.
    if (service_->snapshot().ready_ms == 0) ++cursor_;

    // With the 180 s window and earlier ends at 0 s and 100 s, a run ending at 190 s drops the
    // first (190 s old), keeps the second (90 s old) and makes the size 2.
    TimePoint now = clock_.monotonic_now();
    while (!history_.empty() && now - history_.front() >= kRestartWindow) history_.pop_front();
    history_.push_back(now);

    std::string tail = service_log_tail(log_path_);
    service_->update([&](ServiceInfo& info) {
      info.state = "restarting";
      info.last_error = tail.empty() ? reason : reason + "\n" + tail;
      info.http_port = 0;
      info.ws_port = 0;
    });
  }

  // Returns false when the shell is shutting down.
  bool pause_before_next(std::chrono::steady_clock::duration run_time) {
    // The seventh end in the window still gets a pause; the eighth publishes "failed" and waits
    // for a restart request or shutdown. last_error stays as record_end set it.
    if (history_.size() <= kRestartBudget) {
      clock_.sleep_for(restart_delay(history_.size(), run_time));
      return true;
    }
    service_->update([](ServiceInfo& info) { info.state = "failed"; });
    for (;;) {
      if (flags_.shutting_down.load()) return false;
      if (flags_.restart_requested.exchange(false)) break;
      clock_.sleep_for(kFailedPoll);
    }
    // A restart asked for by the user begins again with the first launch and a full budget.
    cursor_ = 0;
    history_.clear();
    return true;
  }

  std::shared_ptr<Service> service_;
  const SupervisorSetup& setup_;
  Clock& clock_;
  Flags flags_;
  fs::path log_dir_;
  fs::path log_path_;
  fs::path ready_file_;
  size_t cursor_ = 0;
  std::deque<TimePoint> history_;
  uint32_t restarts_ = 0;
};

}  // namespace

// The pause doubles: 1, 2, 4 and 8 s for one to four ended runs; from five on, 500 * 32 = 16000 ms
// is cut to 10 s. Capping the exponent at 5 keeps the shift small for larger counts.
milliseconds restart_delay(size_t ended_in_window, std::chrono::steady_clock::duration run_time) {
  if (run_time > kLongRun) return kAfterLongRun;
  size_t exponent = std::min<size_t>(ended_in_window, 5);
  return std::min(milliseconds(500 * (int64_t{1} << exponent)), milliseconds(10000));
}

std::string describe_exit(const common::ExitStatus& status) {
  if (status.exited) return "exit status: " + std::to_string(status.code);
  return "signal: " + std::to_string(status.signal);
}

void supervise(const std::shared_ptr<Service>& service, const SupervisorSetup& setup) {
  Supervisor(service, setup).run();
}

// The thread owns its service pointer and its setup, but setup.paths remains a reference, so that
// Paths object must outlive the detached thread.
void start(std::shared_ptr<Service> service, SupervisorSetup setup) {
  try {
    std::thread([service = std::move(service), setup = std::move(setup)] {
      common::name_this_thread("audio-supervise");
      supervise(service, setup);
    }).detach();
  } catch (...) {
    // Without the thread the service never starts; audio_service_info keeps saying "starting".
    common::log::error(kComponent, "could not start the supervising thread, the audio service stays off: " +
                                       common::current_exception_reason());
  }
}

}  // namespace sidecar
