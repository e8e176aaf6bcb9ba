// Time from starting HalcyraGlass to its overlay being mapped on the display,
// and the resident memory of the shell and its web processes once idle.
// Usage: startup-bench PATH_TO_HalcyraGlass [RUNS]
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halcyra/common/process.h"

namespace {

using Clock = std::chrono::steady_clock;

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

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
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

long tree_rss_kib(pid_t pid) {
  long total = rss_kib(pid);
  for (pid_t child : children_of(pid)) total += tree_rss_kib(child);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup-bench PATH_TO_HalcyraGlass [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  std::vector<double> shown_ms;
  long idle_rss = 0;
  for (int i = 0; i < runs; ++i) {
    XSync(display, True);
    common::SpawnOptions options;
    options.argv = {argv[1]};
    options.out = common::Stdio::null();
    options.err = common::Stdio::null();
    auto start = Clock::now();
    common::Child child = common::spawn(options);
    if (!wait_for_map(display, std::chrono::seconds(20))) {
      std::fprintf(stderr, "the window was not shown within 20 s\n");
      child.kill_and_wait();
      return 1;
    }
    shown_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (i == runs - 1) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      idle_rss = tree_rss_kib(child.pid());
    }
    child.kill(SIGTERM);
    child.wait();
  }
  std::sort(shown_ms.begin(), shown_ms.end());
  std::printf("window shown after start: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
              shown_ms[shown_ms.size() / 2], shown_ms.front(), shown_ms.back(), runs);
  std::printf("idle resident memory, shell and web processes: %.1f MiB\n", idle_rss / 1024.0);
  return 0;
}
