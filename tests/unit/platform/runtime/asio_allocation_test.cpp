// Asio comes first here on purpose, before any standard header: that is the
// order in which it used to miss aligned_alloc and free coroutine frames
// with a different function than the one that allocated them.
#include <asio/detail/config.hpp>

#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
constexpr bool kAlignedAllocWhenIncludedFirst = true;
#else
constexpr bool kAlignedAllocWhenIncludedFirst = false;
#endif

#include <gtest/gtest.h>

#include <asio/detail/memory.hpp>
#include <cstdint>
#include <cstdlib>

namespace {

TEST(AsioAllocation, EveryFileAllocatesAndFreesFramesTheSameWay) {
  EXPECT_TRUE(kAlignedAllocWhenIncludedFirst);
  // The pair this file compiles is aligned_alloc and free, whose alignment holds.
  void* frame = asio::aligned_new(64, 200);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame) % 64, 0u);
  asio::aligned_delete(frame);
}

}  // namespace
