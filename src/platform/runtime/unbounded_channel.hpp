// unbounded_channel.hpp: a first-in first-out queue between threads with any
// number of senders and one receiver that polls it without waiting, and
// sleeps on its waker (an event descriptor it waits on) in between.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/channel_error.hpp"
#include "platform/runtime/waker.hpp"

namespace tarvox::runtime {

namespace detail {
template <class T>
struct UnboundedState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<Waker> waker;  // told about every send and the last sender leaving

  void poke() {
    if (waker) waker->wake();
  }
};
}  // namespace detail

template <class T>
class UnboundedSender {
 public:
  UnboundedSender() = default;
  explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) { attach(); }
  UnboundedSender(const UnboundedSender& other) : state_(other.state_) { attach(); }
  UnboundedSender(UnboundedSender&& other) noexcept : state_(std::move(other.state_)) {}
  UnboundedSender& operator=(UnboundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~UnboundedSender() { detach(); }

  // Queues the value without waiting; fails only once the receiver is gone.
  std::expected<void, TrySendError<T>> send(T value) const {
    if (!state_) return std::unexpected(refused_send(std::move(value)));
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(refused_send(std::move(value)));
      state_->queue.push_back(std::move(value));
    }
    state_->poke();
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
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->poke();
    state_.reset();
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <class T>
class UnboundedReceiver {
 public:
  explicit UnboundedReceiver(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}
  UnboundedReceiver(UnboundedReceiver&&) noexcept = default;
  UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  UnboundedReceiver(const UnboundedReceiver&) = delete;
  UnboundedReceiver& operator=(const UnboundedReceiver&) = delete;
  ~UnboundedReceiver() { close(); }

  // The oldest value; Empty when none waits, Closed when none waits and no
  // sender is left.
  std::expected<T, TryRecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return value;
    }
    return std::unexpected(state_->senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
  }

  // What this channel wakes; none when it was made without one.
  const std::shared_ptr<Waker>& waker() const { return state_->waker; }

 private:
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->queue);
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

// A new channel; `waker` (if any) is woken on every send and when the last
// sender leaves. Several channels may share one, so one wait serves them all.
template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> make_unbounded_channel(std::shared_ptr<Waker> waker = nullptr) {
  auto state = std::make_shared<detail::UnboundedState<T>>();
  state->waker = std::move(waker);
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

}  // namespace tarvox::runtime
