// bounded_channel.hpp: a first-in first-out queue of limited size from any
// number of senders on any thread to one coroutine: senders offer without
// waiting, or wait for room from a coroutine; the receiver awaits the next
// value on whatever io_context it runs, and may close the channel early.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/channel_error.hpp"
#include "platform/runtime/parking_lot.hpp"

namespace tarvox::runtime {

namespace detail {

// The parked receive of the one receiver, whatever its completion handler is.
template <class T>
struct ReceiveWaiter : Parked {
  // Resumes the receiver with `value` on its own executor, never on the
  // caller's thread; nothing when its context has shut down and dropped it.
  virtual void complete(std::optional<T> value) = 0;
};

// A send parked until there is room, holding its value meanwhile.
template <class T>
struct SendWaiter : Parked {
  // Under the channel's lock: moves the value into `queue` and resumes the
  // sender with true; false (nothing moved) when its context dropped it.
  virtual bool admit(std::deque<T>& queue) = 0;
  // Resumes the sender with false: the channel was closed.
  virtual void refuse() = 0;
};

template <class T>
struct BoundedState {
  explicit BoundedState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;                // false once the receiver closed the channel or is gone
  std::shared_ptr<ReceiveWaiter<T>> waiter;  // set only while the queue is empty
  // Set only while the queue is full: room goes to them first, oldest first.
  std::deque<std::shared_ptr<SendWaiter<T>>> parked_senders;
  // A value handed to the parked receiver still counts against the capacity
  // until the receiver runs.
  std::atomic<bool> in_flight{false};
  // The receiver's last context and its lot, so a receive that parks again
  // on the same context does not look the lot up each time.
  asio::execution_context* lot_context = nullptr;
  std::shared_ptr<ParkingLot> lot;

  std::size_t waiting() const { return queue.size() + (in_flight.load() ? 1 : 0); }
  bool has_room() const { return waiting() < capacity; }

  // Under the lock, with room: the value goes to the parked receiver (handed
  // back, to be completed outside the lock) or onto the queue.
  std::shared_ptr<ReceiveWaiter<T>> deliver(T& value) {
    if (!waiter) {
      queue.push_back(std::move(value));
      return nullptr;
    }
    in_flight.store(true);
    return std::move(waiter);
  }

  // Under the lock, after the receiver took a value: parked sends fill the
  // room, skipping those their context dropped.
  void admit_parked_senders() {
    while (has_room() && !parked_senders.empty()) {
      auto parked = std::move(parked_senders.front());
      parked_senders.pop_front();
      parked->admit(queue);
    }
  }
};

template <class T, class Handler>
void resume_receiver(Handler handler, std::optional<T> value, std::shared_ptr<BoundedState<T>> state) {
  auto executor = asio::get_associated_executor(handler);
  asio::post(executor, [h = std::move(handler), v = std::move(value), s = std::move(state)]() mutable {
    if (s->in_flight.load()) {
      std::lock_guard lock(s->mutex);
      s->in_flight.store(false);
      s->admit_parked_senders();
    }
    std::move(h)(std::move(v));
  });
}

template <class Handler>
void resume_sender(Handler handler, bool delivered) {
  auto executor = asio::get_associated_executor(handler);
  asio::post(executor, [h = std::move(handler), delivered]() mutable { std::move(h)(delivered); });
}

template <class T, class Handler>
struct HandlerWaiter final : ReceiveWaiter<T> {
  HandlerWaiter(Handler h, std::shared_ptr<ParkingLot> parking, std::shared_ptr<BoundedState<T>> of)
      : handler(std::move(h)), lot(std::move(parking)), state(std::move(of)) {}

  void complete(std::optional<T> value) override {
    lot->unpark(*this, [&] {
      resume_receiver<T>(std::move(*handler), std::move(value), std::move(state));
      handler.reset();
    });
  }
  void abandon() override {
    handler.reset();
    state.reset();
  }

  std::optional<Handler> handler;
  std::shared_ptr<ParkingLot> lot;
  std::shared_ptr<BoundedState<T>> state;
};

template <class T, class Handler>
struct HandlerSendWaiter final : SendWaiter<T> {
  HandlerSendWaiter(Handler h, T v, std::shared_ptr<ParkingLot> parking)
      : handler(std::move(h)), value(std::move(v)), lot(std::move(parking)) {}

  bool admit(std::deque<T>& queue) override {
    return lot->unpark(*this, [&] {
      queue.push_back(std::move(*value));
      finish(true);
    });
  }
  void refuse() override {
    lot->unpark(*this, [&] { finish(false); });
  }
  void abandon() override {
    handler.reset();
    value.reset();
  }

  void finish(bool delivered) {
    resume_sender(std::move(*handler), delivered);
    handler.reset();
    value.reset();
  }

  std::optional<Handler> handler;
  std::optional<T> value;
  std::shared_ptr<ParkingLot> lot;
};

// Waits until the value is in the channel (true) or the channel is closed
// (false). A context that shuts down while the send waits drops it.
template <class T>
asio::awaitable<bool> send_when_room(std::shared_ptr<BoundedState<T>> state, T value) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
      [state](auto handler, T value) {
        using Handler = decltype(handler);
        auto& context = asio::query(asio::get_associated_executor(handler), asio::execution::context);
        auto lot = ParkingLot::of(context);
        std::shared_ptr<ReceiveWaiter<T>> receiver;
        bool delivered = false;
        {
          std::lock_guard lock(state->mutex);
          if (state->receiver_alive && state->has_room()) {
            receiver = state->deliver(value);
            delivered = true;
          } else if (state->receiver_alive) {
            auto parked = std::make_shared<HandlerSendWaiter<T, Handler>>(std::move(handler), std::move(value), lot);
            if (lot->park(parked)) {
              state->parked_senders.push_back(std::move(parked));
              return;
            }
            // The context is shutting down; not met while it runs us.
            resume_sender(std::move(*parked->handler), false);
            return;
          }
        }
        if (receiver) receiver->complete(std::move(value));
        resume_sender(std::move(handler), delivered);
      },
      asio::use_awaitable, std::move(value));
}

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

  // Offers the value without waiting: Full with `capacity` values not yet
  // taken by the receiver, Closed once the receiver is gone or closed it.
  std::expected<void, TrySendError<T>> try_send(T value) const {
    if (!state_) return std::unexpected(refused_offer(SendFailure::Closed, std::move(value)));
    std::shared_ptr<detail::ReceiveWaiter<T>> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(refused_offer(SendFailure::Closed, std::move(value)));
      if (!state_->has_room()) return std::unexpected(refused_offer(SendFailure::Full, std::move(value)));
      waiter = state_->deliver(value);
    }
    if (waiter) waiter->complete(std::move(value));
    return {};
  }

  // Sends the value, waiting while the channel is full: resumed once the
  // receiver has taken one. False (the value dropped) once the receiver is
  // gone or closed the channel. A send waiting when its context shuts down
  // is dropped with its coroutine. The sender must outlive the wait.
  asio::awaitable<bool> send(T value) const {
    auto offered = try_send(std::move(value));
    if (offered) co_return true;
    if (offered.error().failure == SendFailure::Closed) co_return false;
    co_return co_await detail::send_when_room(state_, std::move(offered.error().value));
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    std::shared_ptr<detail::ReceiveWaiter<T>> waiter;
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

  // The next value, waiting for one; nothing once the channel is closed, or
  // empty with every sender gone. One receive at a time. A context that
  // shuts down while the receive waits drops the waiting coroutine.
  asio::awaitable<std::optional<T>> recv() {
    auto state = state_;
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<T>)>(
        [state](auto handler) {
          using Handler = decltype(handler);
          std::optional<T> ready;  // stays empty when the channel is closed
          std::shared_ptr<detail::HandlerWaiter<T, Handler>> unlisted;
          {
            std::lock_guard lock(state->mutex);
            if (!state->queue.empty()) {
              ready = take(*state);
            } else if (state->senders != 0 && state->receiver_alive) {
              auto waiter = park(*state, std::move(handler), state);
              if (!waiter) return;
              unlisted = std::move(waiter);  // the context is shutting down; not met while it runs us
            }
          }
          if (unlisted)
            detail::resume_receiver<T>(std::move(*unlisted->handler), std::optional<T>(), state);
          else
            detail::resume_receiver<T>(std::move(handler), std::move(ready), state);
        },
        asio::use_awaitable);
  }

  // The next value if one waits, without waiting; Closed once the channel is
  // closed, or no sender is left either.
  std::expected<T, TryRecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty())
      return std::unexpected(state_->senders == 0 || !state_->receiver_alive ? TryRecvError::Closed
                                                                             : TryRecvError::Empty);
    return take(*state_);
  }

  // Nothing is queued now.
  bool empty() const { return size() == 0; }

  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

  // Ends the channel from this side, from any thread: what is queued is
  // dropped, a waiting receive ends with nothing, waiting and later sends fail.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    std::shared_ptr<detail::ReceiveWaiter<T>> waiter;
    std::deque<std::shared_ptr<detail::SendWaiter<T>>> refused;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
      waiter = std::move(state_->waiter);
      refused.swap(state_->parked_senders);
    }
    for (auto& sender : refused) sender->refuse();
    if (waiter) waiter->complete(std::nullopt);
  }

 private:
  // Under the lock: the oldest value, its room given to a waiting send.
  static T take(detail::BoundedState<T>& state) {
    T value = std::move(state.queue.front());
    state.queue.pop_front();
    state.admit_parked_senders();
    return value;
  }

  // Lists the receive with its context's lot, under the state's lock; hands
  // the waiter back unlisted when the context is shutting down.
  template <class Handler>
  static std::shared_ptr<detail::HandlerWaiter<T, Handler>> park(detail::BoundedState<T>& state, Handler handler,
                                                                 const std::shared_ptr<detail::BoundedState<T>>& of) {
    auto& context = asio::query(asio::get_associated_executor(handler), asio::execution::context);
    if (state.lot_context != &context || !state.lot) {
      state.lot_context = &context;
      state.lot = ParkingLot::of(context);
    }
    auto waiter = std::make_shared<detail::HandlerWaiter<T, Handler>>(std::move(handler), state.lot, of);
    // A closed lot under a known address is a dead context's: look again.
    if (!state.lot->park(waiter)) {
      state.lot = ParkingLot::of(context);
      waiter->lot = state.lot;
      if (!state.lot->park(waiter)) return waiter;
    }
    state.waiter = waiter;
    return nullptr;
  }

  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::BoundedState<T>>(capacity);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace tarvox::runtime
