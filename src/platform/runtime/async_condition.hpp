// async_condition.hpp: lets coroutines wait for a change of state that other
// threads make, on whatever io_context each coroutine runs, without polling.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvox::runtime {

// The state itself lives elsewhere under its own lock; a changer updates it,
// then calls notify_all(). A waiter re-checks after every wake-up:
//   while (!ready()) co_await condition.wait(ready);
class AsyncCondition {
 public:
  AsyncCondition() = default;
  AsyncCondition(const AsyncCondition&) = delete;
  AsyncCondition& operator=(const AsyncCondition&) = delete;

  // Returns after a notify_all() made once this wait had begun, or at once
  // when `ready` already holds. `ready` takes the state's lock itself. Honours
  // cancellation of the awaiting coroutine (the next wait throws).
  asio::awaitable<void> wait(std::function<bool()> ready);

  // Wakes every coroutine waiting now. Callable from any thread.
  void notify_all();

  struct Waker;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Waker>> armed_;
};

}  // namespace tarvox::runtime
