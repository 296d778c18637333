// rw_lock.hpp: a read/write lock that prefers writers: once a writer queues,
// new readers wait (or fail to try) until it has had its turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tarvox::runtime {

// Meets SharedMutex, so std::unique_lock and std::shared_lock work with it.
// Holders keep it for a map update or a copy, never across a wait.
class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  void lock_shared();
  // Fails while a writer holds the lock or waits for it.
  bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex mutex_;
  std::condition_variable readers_cv_;
  std::condition_variable writers_cv_;
  std::size_t readers_ = 0;          // readers holding the lock
  std::size_t writers_waiting_ = 0;  // writers queued for it
  bool writer_ = false;              // a writer holds it
};

}  // namespace tarvox::runtime
