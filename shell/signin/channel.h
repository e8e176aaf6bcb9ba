// A one-way queue between two threads with one sending and one receiving end.
// Dropping the receiving end makes sends fail; dropping the sending end closes
// the channel, which wakes a waiting receiver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace signin {

template <typename T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        close();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Sender() { close(); }

    // False when nobody can receive any more.
    bool send(T value) {
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
      }
      state_->ready.notify_all();
      return true;
    }

   private:
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
      }
      state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        close();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Receiver() { close(); }

    // The next value in order; nullopt when none is queued.
    std::optional<T> try_receive() {
      std::lock_guard lock(state_->mutex);
      return pop();
    }

    // Waits up to `limit` for the next value; nullopt on time-out or when the
    // sender is gone and nothing is queued.
    std::optional<T> receive_for(std::chrono::milliseconds limit) {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait_for(lock, limit, [&] { return !state_->queue.empty() || !state_->sender_alive; });
      return pop();
    }

   private:
    std::optional<T> pop() {
      if (state_->queue.empty()) return std::nullopt;
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return value;
    }
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->queue.clear();
      }
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace signin
