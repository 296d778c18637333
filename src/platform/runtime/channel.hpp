// channel.hpp: a bounded first-in first-out channel from any number of
// senders to one receiver. Offers never wait; the receiver awaits on any
// io_context.
#pragma once

#include <asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/runtime/async_condition.hpp"
#include "platform/runtime/channel_error.hpp"

namespace tarvox::runtime {

namespace detail {
template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  AsyncCondition changed;

  bool ready() {
    std::lock_guard guard(mutex);
    return !queue.empty() || senders == 0;
  }
};
}  // namespace detail

// A sending end; copies are further sending ends. The channel closes for the
// receiver once every sending end is gone and the queue is empty.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    std::lock_guard guard(state_->mutex);
    ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard guard(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->changed.notify_all();
  }

  // Queues the value when there is room and the receiver still exists.
  std::expected<void, TrySendError<T>> try_send(T value) {
    {
      std::lock_guard guard(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(refused_offer(SendFailure::Closed, std::move(value)));
      if (state_->queue.size() >= state_->capacity) return std::unexpected(refused_offer(SendFailure::Full, std::move(value)));
      state_->queue.push_back(std::move(value));
    }
    state_->changed.notify_all();
    return {};
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The one receiving end. Releasing it refuses further offers.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::lock_guard guard(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  // Nothing is queued now.
  bool empty() const {
    std::lock_guard guard(state_->mutex);
    return state_->queue.empty();
  }

  // The next value, or nothing once the channel is closed and empty.
  asio::awaitable<std::optional<T>> recv() {
    for (;;) {
      {
        std::lock_guard guard(state_->mutex);
        if (!state_->queue.empty()) {
          T value = std::move(state_->queue.front());
          state_->queue.pop_front();
          co_return std::optional<T>(std::move(value));
        }
        if (state_->senders == 0) co_return std::nullopt;
      }
      // Named: g++ 12 destroys a temporary inside a co_await expression twice.
      std::function<bool()> ready = [state = state_.get()] { return state->ready(); };
      co_await state_->changed.wait(std::move(ready));
    }
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvox::runtime
