// The set-once slot: one winner among racing setters, and who owns the value's end.
#include "platform/runtime/set_once.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace tarvox::runtime {
namespace {

TEST(SetOnce, RacingSettersGiveOneWinnerAndLeaveTheLosersTheirValues) {
  constexpr int kThreads = 8;
  SetOnce<std::unique_ptr<int>, Keep::WithSlot> slot;
  std::vector<std::unique_ptr<int>> offered;
  for (int i = 0; i < kThreads; ++i) offered.push_back(std::make_unique<int>(i));
  std::vector<std::pair<std::unique_ptr<int>*, bool>> answers(kThreads);

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] = slot.emplace(std::move(offered[i]));
    });
  for (auto& t : threads) t.join();

  ASSERT_NE(slot.get(), nullptr);
  int winners = 0;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answers[i].first, slot.get());  // every caller sees the value in the slot
    if (answers[i].second) {
      ++winners;
      EXPECT_EQ(**slot.get(), i);
      EXPECT_EQ(offered[i], nullptr);
    } else {
      ASSERT_NE(offered[i], nullptr);  // the loser's value was not taken
      EXPECT_EQ(*offered[i], i);
    }
  }
  EXPECT_EQ(winners, 1);
  EXPECT_FALSE(slot.emplace(std::make_unique<int>(99)).second);
  EXPECT_NE(**slot.get(), 99);
}

struct Counted {
  explicit Counted(int& ends) : ends(&ends) {}
  ~Counted() { ++*ends; }
  int* ends;
};

TEST(SetOnce, OnlyASlotThatKeepsItsValueWithItEndsTheValue) {
  int ends = 0;
  { SetOnce<Counted, Keep::WithSlot> owned; }
  EXPECT_EQ(ends, 0);  // never set: nothing to end
  {
    SetOnce<Counted, Keep::WithSlot> owned;
    owned.emplace(ends);
  }
  EXPECT_EQ(ends, 1);
  {
    SetOnce<Counted> forever;
    forever.emplace(ends);
  }
  EXPECT_EQ(ends, 1);  // a process-wide value outlives its slot's destructor
}

}  // namespace
}  // namespace tarvox::runtime
