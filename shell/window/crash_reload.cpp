#include "window/crash_reload.h"

namespace window {

CrashReload::Ms CrashReload::on_terminated(Ms now) {
  const bool recovered = !last_end_ || now - *last_end_ >= stable_after;
  last_end_ = now;
  if (recovered) {
    // The first end reloads without waiting: the user is mid-interview.
    backoff_.reset();
    return Ms(0);
  }
  return backoff_.next();
}

}  // namespace window
