// Calls a function on the GLib main context's thread (the GTK loop) whenever
// a file descriptor becomes readable. Removing the watch is tied to the object.
#pragma once

#include <functional>

namespace hotkeys::x11 {

class GlibFdWatch {
 public:
  // Attaches to the default main context, which the shell's GTK loop runs.
  GlibFdWatch(int fd, std::function<void()> on_readable);
  ~GlibFdWatch();
  GlibFdWatch(const GlibFdWatch&) = delete;
  GlibFdWatch& operator=(const GlibFdWatch&) = delete;

  // Called by the GLib source. Returns false once the descriptor hung up,
  // which ends the watch.
  bool ready(bool hung_up);

 private:
  std::function<void()> on_readable_;
  unsigned source_id_ = 0;
};

}  // namespace hotkeys::x11
