#include "app/parent_watch.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace helper {

void start_parent_watch() {
  const pid_t parent = ::getppid();
  std::thread([parent] {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      // Fixed ticks from the start, so the checks do not drift.
      next += std::chrono::seconds(1);
      std::this_thread::sleep_until(next);
      if (::getppid() != parent) ::_exit(0);
    }
  }).detach();
}

}  // namespace helper
