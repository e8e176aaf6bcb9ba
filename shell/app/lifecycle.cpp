#include "app/lifecycle.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace app {
namespace {

std::mutex& stop_mutex() {
  static std::mutex m;
  return m;
}

std::function<void()>& stop_service_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void set_stop_service(std::function<void()> stop) {
  std::lock_guard lock(stop_mutex());
  stop_service_hook() = std::move(stop);
}

void stop_for_exit() {
  SHUTTING_DOWN.store(true, std::memory_order_release);
  std::function<void()> stop;
  {
    std::lock_guard lock(stop_mutex());
    stop = stop_service_hook();
  }
  if (stop) stop();
}

void shutdown_and_exit() {
  stop_for_exit();
  std::fflush(nullptr);
  // Other threads (workers, the supervisor, the web process link) are still
  // running; ending here avoids destroying objects they use.
  ::_exit(0);
}

}  // namespace app
