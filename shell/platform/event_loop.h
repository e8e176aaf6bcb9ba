// Reaching the event-loop thread from anywhere.
#pragma once

#include <functional>

namespace platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues `task` to run on the event-loop thread. Returns false when the loop
  // can no longer take tasks (it is gone or shutting down).
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_loop_thread() const = 0;
};

}  // namespace platform
