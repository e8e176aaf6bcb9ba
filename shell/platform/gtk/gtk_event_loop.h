// The GLib main loop as the shell's event loop.
#pragma once

#include <atomic>
#include <thread>

#include "platform/event_loop.h"

namespace gtk_shell {

class GtkEventLoop : public platform::EventLoop {
 public:
  GtkEventLoop() : loop_thread_(std::this_thread::get_id()) {}
  bool post(std::function<void()> task) override;
  bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }
  // After this, post() refuses: the loop has ended.
  void close() { open_.store(false); }

 private:
  std::thread::id loop_thread_;
  std::atomic<bool> open_{true};
};

}  // namespace gtk_shell
