// async_condition.cpp: each wait parks its coroutine on a steady_timer that
// never expires; notify_all() cancels the timer, which resumes the coroutine
// on its own executor.
#include "platform/runtime/async_condition.hpp"

#include <asio/async_result.hpp>
#include <asio/execution_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace tarvox::runtime {
namespace {

// Whether an execution context still runs. Waking a timer means touching its
// context's reactor from another thread, which must not happen while that
// context is being torn down (the GUI's io_context may end while the process
// runtime still publishes).
struct ContextLife {
  std::mutex mutex;
  bool alive = true;
};

class LifeService : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit LifeService(asio::execution_context& context)
      : asio::execution_context::service(context), life_(std::make_shared<ContextLife>()) {}

  std::shared_ptr<ContextLife> life() const { return life_; }

 private:
  // Services shut down newest first. This one is always made after the
  // context's first timer, so it is marked dead before the timers' reactor
  // goes down.
  void shutdown() override {
    std::lock_guard guard(life_->mutex);
    life_->alive = false;
  }

  std::shared_ptr<ContextLife> life_;
};

}  // namespace

struct AsyncCondition::Waker {
  std::shared_ptr<ContextLife> life;
  asio::steady_timer* timer = nullptr;  // under life->mutex; set while the wait is pending
  bool fired = false;                   // under life->mutex; a timer is cancelled once only

  void wake() {
    std::lock_guard guard(life->mutex);
    if (!life->alive || timer == nullptr || fired) return;
    fired = true;
    timer->cancel();
  }
};

asio::awaitable<void> AsyncCondition::wait(std::function<bool()> ready) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, asio::steady_timer::time_point::max());
  auto& context = asio::query(executor, asio::execution::context);

  auto waker = std::make_shared<Waker>();
  waker->life = asio::use_service<LifeService>(context).life();

  // Runs before the timer is destroyed, also when the coroutine is dropped:
  // afterwards no waker can reach the timer.
  struct Disarm {
    Waker& waker;
    ~Disarm() {
      std::lock_guard guard(waker.life->mutex);
      waker.timer = nullptr;
    }
  } disarm{*waker};

  asio::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(token), void(asio::error_code)>(
      [&](auto handler) {
        {
          std::lock_guard guard(waker->life->mutex);
          waker->timer = &timer;
        }
        {
          std::lock_guard guard(mutex_);
          armed_.push_back(waker);
        }
        // Armed before the check, so a change made after it is not missed.
        const bool now = ready();
        // Once the timer holds the handler, another thread may resume the
        // coroutine and end this frame, so nothing here touches the frame
        // after the lock: wakers wait for it, and the frame's Disarm too.
        const std::shared_ptr<Waker> armed = waker;
        std::lock_guard guard(armed->life->mutex);
        timer.async_wait(std::move(handler));
        // A waker that came before the wait began could not cancel it.
        if (now || armed->fired) {
          armed->fired = true;
          timer.cancel();
        }
      },
      token);
}

void AsyncCondition::notify_all() {
  std::vector<std::shared_ptr<Waker>> armed;
  {
    std::lock_guard guard(mutex_);
    armed.swap(armed_);
  }
  for (auto& waker : armed) waker->wake();
}

}  // namespace tarvox::runtime
