// waker.hpp: what a channel calls so that its sleeping receiver gets up:
// an event descriptor for a thread that polls, or a parked coroutine.
#pragma once

namespace tarvox::runtime {

class Waker {
 public:
  virtual ~Waker() = default;
  // After every send and when the last sender leaves; from any thread, never
  // under the channel's lock.
  virtual void wake() = 0;
};

}  // namespace tarvox::runtime
