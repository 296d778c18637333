// wake_signal.hpp: lets one thread sleep until any of several producers has
// queued something, without a timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/runtime/waker.hpp"

namespace tarvox::runtime {

// A counter that producers bump. A waiter reads it before looking at its
// queues and then sleeps until it moves, so a push between the look and the
// sleep is never missed.
class WakeSignal final : public Waker {
 public:
  void wake() override { notify(); }

  std::uint64_t epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
  }

  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++epoch_;
    }
    changed_.notify_all();
  }

  // Sleeps until notify() has been called since `seen` was read.
  void wait_past(std::uint64_t seen) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return epoch_ != seen; });
  }

  // The same with a limit; false when it ran out.
  template <class Rep, class Period>
  bool wait_past_for(std::uint64_t seen, std::chrono::duration<Rep, Period> limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return epoch_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t epoch_ = 0;
};

}  // namespace tarvox::runtime
