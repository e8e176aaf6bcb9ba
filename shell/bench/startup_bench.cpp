// Time from starting HalcyraGlass to its overlay being mapped on the display,
// and the idle memory (proportional set size) of the overlay, each beside two
// references measured in the same run the same way: a minimal WebKitGTK host
// and Chromium in an app window, both showing the same UI bundle served over
// loopback. Prints the figures as "BENCH {json}" lines for
// scripts/bench/report.mjs.
//
// Usage: startup-bench HalcyraGlass RUNS MINIMAL_HOST SERVE_SCRIPT BUNDLE_DIR
//   MINIMAL_HOST  the minimal-webkit-host program
//   SERVE_SCRIPT  e2e/bench/serve_static.mjs (run with node)
//   BUNDLE_DIR    the built UI bundle (dist/client)
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "halcyra/common/process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kSettle{8};  // the page loaded and idle

// Waits for a new top-level window to be mapped; returns false on time-out.
bool wait_for_map(Display* display, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Proportional set size: shared pages split among the processes that map them,
// so the figures of processes that share libraries add up honestly.
long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return 0;
}

std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    pid_t candidate = std::atoi(entry.path().filename().c_str());
    if (candidate <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    if (parent == pid) out.push_back(candidate);
  }
  return out;
}

// The process and its descendants; `follow` picks which children count.
long tree_pss_kib(pid_t pid, const std::function<bool(pid_t)>& follow) {
  long total = pss_kib(pid);
  for (pid_t child : children_of(pid))
    if (follow(child)) total += tree_pss_kib(child, [](pid_t) { return true; });
  return total;
}

// The shell and its web engine (web and network processes), not the audio
// service and capture helpers it supervises.
long overlay_pss_kib(pid_t shell) {
  return tree_pss_kib(shell, [](pid_t child) { return command_name(child).rfind("WebKit", 0) == 0; });
}

long all_pss_kib(pid_t root) {
  return tree_pss_kib(root, [](pid_t) { return true; });
}

struct Measured {
  double shown_ms = 0;
  long pss_kib = 0;
};

// Starts a program, waits for its window and (when asked) for it to settle,
// then measures it and ends it.
std::optional<Measured> run_once(Display* display, std::vector<std::string> argv, std::vector<std::string> env,
                                 bool measure_memory, const std::function<long(pid_t)>& memory) {
  XSync(display, True);
  common::SpawnOptions options;
  options.argv = std::move(argv);
  options.env = std::move(env);
  options.out = common::Stdio::null();
  options.err = common::Stdio::null();
  auto start = Clock::now();
  common::Child child = common::spawn(options);
  if (!wait_for_map(display, std::chrono::seconds(30))) {
    std::fprintf(stderr, "%s showed no window within 30 s\n", options.argv[0].c_str());
    child.kill_and_wait();
    return std::nullopt;
  }
  Measured m;
  m.shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (measure_memory) {
    std::this_thread::sleep_for(kSettle);
    m.pss_kib = memory(child.pid());
  }
  child.kill(SIGTERM);
  if (!child.try_wait()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!child.try_wait()) child.kill_and_wait();
  }
  child.wait();
  return m;
}

std::vector<std::string> environment_with(std::vector<std::string> extra) {
  std::vector<std::string> env = common::current_environment();
  for (const std::string& entry : extra) {
    const std::string key = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(entry);
  }
  return env;
}

// Starts the static server and reads the address it prints.
std::optional<std::string> serve(common::Child& server, const std::string& script, const std::string& folder) {
  common::SpawnOptions options;
  options.argv = {"node", script, folder};
  options.search_path = true;
  options.out = common::Stdio::pipe();
  options.err = common::Stdio::null();
  server = common::spawn(options);
  std::string line;
  char c;
  while (::read(server.stdout_fd(), &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.rfind("http://", 0) != 0) return std::nullopt;
  return line;
}

double mib(long kib) { return kib / 1024.0; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `runs` starts of one program, its memory measured on the last one.
struct Series {
  std::vector<double> shown_ms;
  long pss_kib = 0;
};

std::optional<Series> measure(Display* display, const std::vector<std::string>& argv, int runs,
                              const std::function<long(pid_t)>& memory) {
  Series series;
  for (int i = 0; i < runs; ++i) {
    auto m = run_once(display, argv, environment_with({}), i == runs - 1, memory);
    if (!m) return std::nullopt;
    series.shown_ms.push_back(m->shown_ms);
    series.pss_kib = m->pss_kib;
  }
  const auto [low, high] = std::minmax_element(series.shown_ms.begin(), series.shown_ms.end());
  std::printf("%s: window shown after start: median %.1f ms, min %.1f ms, max %.1f ms over %d runs; %.1f MiB PSS\n",
              argv[0].c_str(), median(series.shown_ms), *low, *high, runs, mib(series.pss_kib));
  return series;
}

nlohmann::json reference(const char* id, const char* what, double value) {
  return {{"id", id}, {"what", what}, {"value", value}};
}

void print_figure(const nlohmann::json& figure) { std::printf("BENCH %s\n", figure.dump().c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: startup-bench HalcyraGlass RUNS MINIMAL_HOST SERVE_SCRIPT BUNDLE_DIR\n");
    return 2;
  }
  const std::string shell = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  auto overlay = measure(display, {shell}, runs, overlay_pss_kib);
  // The choice of the acceleration default, measured.
  auto accelerated =
      run_once(display, {shell}, environment_with({"HALCYRA_HARDWARE_ACCELERATION=always"}), true, overlay_pss_kib);

  common::Child server;
  std::optional<std::string> url = serve(server, argv[4], argv[5]);
  if (!url) {
    std::fprintf(stderr, "the bundle server did not start (node %s %s)\n", argv[4], argv[5]);
    return 1;
  }
  auto host = measure(display, {argv[3], *url}, runs, all_pss_kib);
  const std::filesystem::path profile =
      std::filesystem::temp_directory_path() / ("halcyra-bench-chromium-" + std::to_string(::getpid()));
  // As root Chromium runs only without its sandbox.
  auto chromium = measure(display,
                          {"/usr/bin/chromium", "--app=" + *url, "--user-data-dir=" + profile.string(),
                           "--no-first-run", "--no-default-browser-check", "--no-sandbox", "--password-store=basic"},
                          runs, all_pss_kib);
  server.kill_and_wait();
  std::error_code ignored;
  std::filesystem::remove_all(profile, ignored);
  if (!overlay || !accelerated || !host || !chromium) {
    std::fprintf(stderr, "startup-bench: a program did not show its window; no figures\n");
    return 1;
  }

  const char* host_what = "a minimal WebKitGTK host";
  const char* chromium_what = "`chromium --app`";
  const auto [fastest, slowest] = std::minmax_element(overlay->shown_ms.begin(), overlay->shown_ms.end());
  char spread[96];
  std::snprintf(spread, sizeof spread, "%.0f to %.0f ms over %d runs", *fastest, *slowest, runs);
  print_figure({{"id", "startup.shown"},
                {"value", median(overlay->shown_ms)},
                {"unit", "ms"},
                {"notes", {spread}},
                {"references",
                 {reference("minimal_host", host_what, median(host->shown_ms)),
                  reference("chromium", chromium_what, median(chromium->shown_ms))}}});
  char accelerated_note[96];
  std::snprintf(accelerated_note, sizeof accelerated_note, "with HALCYRA_HARDWARE_ACCELERATION=always %.1f MiB",
                mib(accelerated->pss_kib));
  std::printf(
      "idle memory (PSS), %lld s after the window: overlay (shell + WebKit processes) %.1f MiB, "
      "ratio %.2f to chromium, %.2f to the minimal host\n",
      static_cast<long long>(kSettle.count()), mib(overlay->pss_kib),
      static_cast<double>(overlay->pss_kib) / static_cast<double>(chromium->pss_kib),
      static_cast<double>(overlay->pss_kib) / static_cast<double>(host->pss_kib));
  print_figure({{"id", "memory.idle"},
                {"value", mib(overlay->pss_kib)},
                {"unit", "MiB"},
                {"notes", {accelerated_note}},
                {"references",
                 {reference("chromium", chromium_what, mib(chromium->pss_kib)),
                  reference("minimal_host", host_what, mib(host->pss_kib))}}});
  return 0;
}
