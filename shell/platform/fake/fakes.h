// In-memory stand-ins for the platform layer, for tests of platform-free logic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/emitter.h"
#include "platform/event_loop.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/window.h"

namespace fake {

// A window that records every operation by name. Set `fail` to make a named
// operation throw platform::Error with that operation's name as its text.
class Window : public platform::Window {
 public:
  // Operations that go through check() are recorded in calls. label() and is_visible() skip it, so
  // they add no entry and can't be made to fail.
  explicit Window(std::string label = "main") : label_(std::move(label)) {}

  std::string label() const override { return label_; }
  // The comma operator runs check() first, so a call is recorded, and may throw, before the state
  // is read or changed. With fail holding "show", show() adds "show" to calls, throws, and leaves
  // visible false.
  platform::Position outer_position() override { return check("outer_position"), position; }
  platform::Size outer_size() override { return check("outer_size"), outer; }
  platform::Size inner_size() override { return check("inner_size"), outer; }
  double scale_factor() override { return check("scale_factor"), scale; }
  void set_position(platform::Position p) override { check("set_position"), position = p; }
  void set_size(double w, double h) override {
    check("set_size");
    // Takes logical units and stores physical pixels, dropping fractions: 430 by 305 at scale 2
    // gives 860 by 610, and 100.5 wide at scale 1.5 gives 150.
    outer = {static_cast<uint32_t>(w * scale), static_cast<uint32_t>(h * scale)};
  }
  void show() override { check("show"), visible = true; }
  void hide() override { check("hide"), visible = false; }
  bool is_visible() override { return visible; }
  // The argument is part of the recorded name, so an entry in fail has to spell it out:
  // "always_on_top(true)" makes only switching it on throw.
  void set_always_on_top(bool on) override { check(on ? "always_on_top(true)" : "always_on_top(false)"), on_top = on; }
  void set_focusable(bool on) override { check(on ? "focusable(true)" : "focusable(false)"), focusable = on; }
  void set_skip_taskbar(bool on) override {
    check(on ? "skip_taskbar(true)" : "skip_taskbar(false)"), skip_taskbar = on;
  }
  void set_focus() override { check("set_focus"); }
  void focus_web_view() override { check("focus_web_view"); }
  void start_dragging() override { check("start_dragging"); }
  std::optional<platform::Monitor> primary_monitor() override { return check("primary_monitor"), primary; }
  std::optional<platform::Monitor> current_monitor() override { return check("current_monitor"), current; }

  // State, readable and settable by tests.
  platform::Position position{};
  platform::Size outer{860, 610};
  double scale = 1.0;
  bool visible = false;
  bool on_top = false;
  bool focusable = true;
  bool skip_taskbar = false;
  std::optional<platform::Monitor> primary = platform::Monitor{{0, 0}, {1920, 1080}, 1.0};
  // Copied from primary during construction, which needs primary declared first. A test that
  // changes primary later has to change current too.
  std::optional<platform::Monitor> current = primary;
  std::vector<std::string> calls;
  std::vector<std::string> fail;  // operation names that throw

 private:
  // The name is recorded before fail is searched, so calls also lists the operations that threw.
  void check(const std::string& op) {
    calls.push_back(op);
    for (const auto& f : fail)
      if (f == op) throw platform::Error(op + " failed");
  }
  std::string label_;
};

class WindowRegistry : public platform::WindowRegistry {
 public:
  platform::Window* find(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
  }
  // Not owned: a test keeps its windows alive for as long as they can be looked up here.
  std::map<std::string, platform::Window*> windows;
};

struct EmittedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

// The mutex lets a test read events while another thread emits. Readers get copies, so a later
// emit() doesn't disturb a list already returned.
class Emitter : public platform::Emitter {
 public:
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({event, payload});
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<EmittedEvent> named(const std::string& name) const {
    std::vector<EmittedEvent> out;
    // events() takes the lock itself. Holding mutex_ here as well would lock a non-recursive mutex
    // twice on one thread.
    for (auto& e : events())
      if (e.name == name) out.push_back(e);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

// An event loop with its own thread. Tasks run in order on that thread.
// `accepting = false` makes post() refuse, as a loop that is gone would.
class EventLoop : public platform::EventLoop {
 public:
  EventLoop() : thread_([this] { run(); }) {}
  ~EventLoop() override {
    {
      // Set under the mutex so that run() can't test stopping_, miss the change and then sleep
      // through the notification.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    // Waits until run() has emptied the queue, so tasks already accepted still run before the
    // members they use are destroyed.
    thread_.join();
  }
  bool post(std::function<void()> task) override {
    // Read without the mutex, hence atomic. Turning it off refuses new tasks only; those already
    // queued still run.
    if (!accepting) return false;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
    return true;
  }
  bool on_loop_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  // Runs `task` on the loop thread and waits for it.
  void run_and_wait(std::function<void()> task) {
    std::mutex m;
    std::condition_variable done_cv;
    bool done = false;
    // Call this from another thread and while accepting is true. On the loop thread the wait would
    // block the very thread that has to run the task, and a refused task would never set done.
    post([&] {
      task();
      std::lock_guard lock(m);
      done = true;
      // Notified with the lock still held: m and done_cv live on the waiting thread's stack, and
      // the waiter can't return and destroy them until the lock is released.
      done_cv.notify_all();
    });
    std::unique_lock lock(m);
    done_cv.wait(lock, [&] { return done; });
  }
  std::atomic<bool> accepting{true};

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // An empty queue after the wait means stopping_ is set. With tasks left the loop carries
        // on, so stopping drains the queue first.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the mutex released, so a task can call post() itself. A task must not throw,
      // since nothing on this thread catches it and the process would terminate.
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  // Declared last because the thread starts in the constructor and uses the mutex, condition
  // variable, queue and flag at once; they have to be initialized before it.
  std::thread thread_;
};

class Paths : public platform::Paths {
 public:
  explicit Paths(std::filesystem::path root) : root_(std::move(root)) {}
  // Paths are only put together under the root; no directory is created on disk.
  std::filesystem::path app_data_dir() override { return check(), root_ / "data"; }
  std::filesystem::path app_log_dir() override { return check(), root_ / "logs"; }
  std::filesystem::path resource_dir() override { return check(), root_ / "resources"; }
  std::filesystem::path executable_path() override { return check(), root_ / "HalcyraGlass"; }
  std::filesystem::path download_dir() override { return check(), root_ / "downloads"; }
  bool unavailable = false;  // every lookup throws

 private:
  void check() const {
    if (unavailable) throw platform::Error("No home directory is known");
  }
  std::filesystem::path root_;
};

struct OpenedThing {
  std::string kind;  // "address", "folder" or "pane"
  std::string target;
};

class Opener : public platform::Opener {
 public:
  void open_address(const std::string& url) override { record("address", url); }
  void open_folder(const std::filesystem::path& folder) override { record("folder", folder.string()); }
  void open_settings_pane(const std::string& pane) override { record("pane", pane); }
  std::vector<OpenedThing> opened;
  bool fail_to_start = false;

 private:
  void record(const char* kind, std::string target) {
    // Thrown before anything is recorded, so opened holds only the things that did open. The type
    // is std::system_error, not platform::Error.
    if (fail_to_start) throw std::system_error(ENOENT, std::generic_category());
    opened.push_back({kind, std::move(target)});
  }
};

}  // namespace fake
