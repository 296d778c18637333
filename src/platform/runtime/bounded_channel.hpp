// bounded_channel.hpp: a queue of limited size from plain threads to one
// coroutine: senders offer without waiting, the receiver awaits the next value.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/runtime/channel_error.hpp"

namespace tarvox::runtime {

namespace detail {

// The parked receive of the one receiver, whatever its completion handler is.
template <class T>
struct ReceiveWaiter {
  virtual ~ReceiveWaiter() = default;
  // Resumes the receiver on its own executor, never on the caller's thread.
  virtual void complete(std::optional<T> value) = 0;
};

template <class T, class Handler>
struct HandlerWaiter final : ReceiveWaiter<T> {
  explicit HandlerWaiter(Handler h) : handler(std::move(h)) {}
  void complete(std::optional<T> value) override {
    auto executor = asio::get_associated_executor(handler);
    asio::post(executor, [h = std::move(handler), v = std::move(value)]() mutable { std::move(h)(std::move(v)); });
  }
  Handler handler;
};

template <class T>
struct BoundedState {
  explicit BoundedState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::unique_ptr<ReceiveWaiter<T>> waiter;  // set only while the queue is empty
};

}  // namespace detail

template <class T>
class BoundedSender {
 public:
  BoundedSender() = default;
  explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) { attach(); }
  BoundedSender(const BoundedSender& other) : state_(other.state_) { attach(); }
  BoundedSender(BoundedSender&& other) noexcept : state_(std::move(other.state_)) {}
  BoundedSender& operator=(BoundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~BoundedSender() { detach(); }

  // Offers the value without waiting: Full at capacity, Closed once the
  // receiver is gone.
  std::expected<void, TrySendError<T>> try_send(T value) const {
    if (!state_) return std::unexpected(refused_offer(SendFailure::Closed, std::move(value)));
    std::unique_ptr<detail::ReceiveWaiter<T>> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(refused_offer(SendFailure::Closed, std::move(value)));
      if (state_->waiter) {
        waiter = std::move(state_->waiter);
      } else {
        if (state_->queue.size() >= state_->capacity) return std::unexpected(refused_offer(SendFailure::Full, std::move(value)));
        state_->queue.push_back(std::move(value));
        return {};
      }
    }
    waiter->complete(std::move(value));
    return {};
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    std::unique_ptr<detail::ReceiveWaiter<T>> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waiter = std::move(state_->waiter);
    }
    if (waiter) waiter->complete(std::nullopt);  // closed and empty: the receive ends
    state_.reset();
  }

  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() { close(); }

  // The next value, waiting for one; nothing once the channel is closed and
  // empty (every sender gone). One receive at a time.
  asio::awaitable<std::optional<T>> recv() {
    auto state = state_;
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<T>)>(
        [state](auto handler) {
          using Handler = decltype(handler);
          std::optional<T> ready;  // stays empty when every sender is gone
          {
            std::lock_guard lock(state->mutex);
            if (!state->queue.empty()) {
              ready = std::move(state->queue.front());
              state->queue.pop_front();
            } else if (state->senders != 0) {
              state->waiter = std::make_unique<detail::HandlerWaiter<T, Handler>>(std::move(handler));
              return;
            }
          }
          detail::HandlerWaiter<T, Handler>(std::move(handler)).complete(std::move(ready));
        },
        asio::use_awaitable);
  }

  // The next value if one waits, without waiting; Closed once no sender is
  // left either.
  std::expected<T, TryRecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty())
      return std::unexpected(state_->senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

 private:
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->queue);
  }

  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::BoundedState<T>>(capacity);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace tarvox::runtime
