// rw_lock.cpp: the writer-preferring read/write lock.
#include "platform/runtime/rw_lock.hpp"

namespace tarvox::runtime {

void RwLock::lock() {
  std::unique_lock guard(mutex_);
  // Counting itself as queued before the wait makes lock_shared and try_lock_shared turn new
  // readers away until this writer has held and released the lock.
  ++writers_waiting_;
  writers_cv_.wait(guard, [this] { return !writer_ && readers_ == 0; });
  --writers_waiting_;
  writer_ = true;
}

bool RwLock::try_lock() {
  std::lock_guard guard(mutex_);
  if (writer_ || readers_ > 0) return false;
  writer_ = true;
  return true;
}

void RwLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    writer_ = false;
  }
  // A queued writer goes first; readers only get in once none is queued.
  writers_cv_.notify_one();
  // Waking every reader is harmless: their predicate still fails while any writer is queued, so
  // they sleep again.
  readers_cv_.notify_all();
}

void RwLock::lock_shared() {
  std::unique_lock guard(mutex_);
  readers_cv_.wait(guard, [this] { return !writer_ && writers_waiting_ == 0; });
  ++readers_;
}

bool RwLock::try_lock_shared() {
  std::lock_guard guard(mutex_);
  if (writer_ || writers_waiting_ > 0) return false;
  ++readers_;
  return true;
}

void RwLock::unlock_shared() {
  bool last = false;
  {
    std::lock_guard guard(mutex_);
    last = --readers_ == 0;
  }
  // Only the last reader wakes a writer, because writers wait for readers_ to reach zero.
  if (last) writers_cv_.notify_one();
}

}  // namespace tarvox::runtime
