// wait.hpp: waiting in tests for an observable change, with a bound.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef TT_TEST_TIME_SCALE
#define TT_TEST_TIME_SCALE 1
#endif

namespace tarvox::testing {

// Sanitizer builds run several times slower; their bounds stretch alike.
inline constexpr int kTimeScale = TT_TEST_TIME_SCALE;
constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds bound) { return bound * kTimeScale; }

// Checks `done` until it holds or `timeout` has passed; true when it held.
// The pause between checks grows from 1 ms to 20 ms. The bound is scaled.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + scaled(timeout);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (done()) return true;
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace tarvox::testing
