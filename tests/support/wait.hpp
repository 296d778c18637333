// wait.hpp: waiting in tests for an observable change, with a bound.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvox::testing {

// Checks `done` until it holds or `timeout` has passed; true when it held.
// The pause between checks grows from 1 ms to 20 ms.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (done()) return true;
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace tarvox::testing
