#include "platform/runtime/rw_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "support/wait.hpp"

namespace tarvox::runtime {
namespace {

using namespace std::chrono_literals;

// Readers share; a queued writer keeps newcomers out (blocking ones too) and
// goes before them once the current readers leave.
TEST(RwLock, QueuedWriterGoesBeforeNewReaders) {
  RwLock lock;
  lock.lock_shared();
  ASSERT_TRUE(lock.try_lock_shared());  // readers share
  lock.unlock_shared();
  EXPECT_FALSE(lock.try_lock());

  std::atomic<int> order{0};
  int writer_turn = 0;
  int reader_turn = 0;
  std::thread writer([&] {
    std::unique_lock hold(lock);
    writer_turn = ++order;
  });
  const auto deadline = std::chrono::steady_clock::now() + testing::scaled(5s);
  while (lock.try_lock_shared()) {  // succeeds until the writer has queued
    lock.unlock_shared();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(1ms);
  }
  std::thread reader([&] {
    std::shared_lock hold(lock);
    reader_turn = ++order;
  });
  lock.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(writer_turn, 1);
  EXPECT_EQ(reader_turn, 2);
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock_shared());
  lock.unlock();
}

}  // namespace
}  // namespace tarvox::runtime
