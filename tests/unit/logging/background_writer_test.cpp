#include "logging/background_writer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "support/wait.hpp"

namespace tarvox::logging {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A sink that records lines and can hold the writer inside its first write.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  bool hold = false;
  bool holding = false;

  BackgroundWriter::Sink sink(std::shared_ptr<Recorder> self) {
    return [self](std::span<const std::string> batch) {
      std::unique_lock lock(self->mutex);
      if (self->hold) {
        self->holding = true;
        self->changed.notify_all();
        self->changed.wait(lock, [&] { return !self->hold; });
        self->holding = false;
      }
      self->lines.insert(self->lines.end(), batch.begin(), batch.end());
      self->changed.notify_all();
    };
  }
  // Waits for the writer to tell of a change that makes `predicate` true.
  bool wait_for(auto predicate, milliseconds limit = 10'000ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, tarvox::testing::scaled(limit), predicate);
  }
  void let_go() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

std::shared_ptr<Recorder> held_recorder() {
  auto r = std::make_shared<Recorder>();
  r->hold = true;
  return r;
}

bool thread_named(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

TEST(BackgroundWriter, WritesEverythingQueuedBeforeShutdownInOrder) {
  auto r = std::make_shared<Recorder>();
  BackgroundWriter writer(r->sink(r));
  EXPECT_TRUE(thread_named("tt-log-writer"));
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(writer.try_push(std::to_string(i)));
  writer.shutdown();
  ASSERT_EQ(r->lines.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(r->lines[static_cast<std::size_t>(i)], std::to_string(i));
  EXPECT_EQ(writer.dropped(), 0u);

  EXPECT_FALSE(writer.try_push("after the stop"));  // refused, not queued forever
  EXPECT_EQ(writer.dropped(), 1u);
  writer.shutdown();  // a second release is harmless
}

TEST(BackgroundWriter, FullQueueDropsWithoutWaiting) {
  auto r = held_recorder();
  BackgroundWriter writer(r->sink(r), 3);
  ASSERT_TRUE(writer.try_push("first"));
  ASSERT_TRUE(r->wait_for([&] { return r->holding; }));  // the writer holds "first"; the queue is empty

  for (const char* line : {"a", "b", "c"}) EXPECT_TRUE(writer.try_push(line));
  // With the writer stuck, a waiting push would never return.
  auto extra = std::async(std::launch::async, [&] { return writer.try_push("d"); });
  ASSERT_EQ(extra.wait_for(tarvox::testing::scaled(10s)), std::future_status::ready);
  EXPECT_FALSE(extra.get());
  EXPECT_EQ(writer.dropped(), 1u);

  r->let_go();
  writer.shutdown();
  EXPECT_EQ(r->lines, (std::vector<std::string>{"first", "a", "b", "c"}));
}

TEST(BackgroundWriter, HoldsTheFullNumberOfLines) {
  auto r = held_recorder();
  BackgroundWriter writer(r->sink(r));
  ASSERT_TRUE(writer.try_push("first"));
  ASSERT_TRUE(r->wait_for([&] { return r->holding; }));
  std::size_t accepted = 0;
  while (accepted < 200'000 && writer.try_push("x")) ++accepted;
  EXPECT_EQ(accepted, 128'000u);

  // No room for the stop request either: the release says so on standard
  // output after its 100 ms and returns.
  ::testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  writer.shutdown();
  const auto waited = steady_clock::now() - start;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Failed to send shutdown signal to logging worker. Error: the log queue stayed full\n");
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 3s);

  // The writer, left on its own, still drains the queue.
  r->let_go();
  EXPECT_TRUE(r->wait_for([&] { return r->lines.size() == 128'001u; }));
}

TEST(BackgroundWriter, StuckWriterIsLeftBehindAfterOneSecond) {
  auto r = held_recorder();
  {
    BackgroundWriter writer(r->sink(r));
    ASSERT_TRUE(writer.try_push("stuck"));
    ASSERT_TRUE(writer.try_push("queued"));
    ASSERT_TRUE(r->wait_for([&] { return r->holding; }));
    const auto start = steady_clock::now();
    writer.shutdown();
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 4s);
  }
  // The owner is gone; the detached writer finishes with the state it shares.
  r->let_go();
  EXPECT_TRUE(r->wait_for([&] { return r->lines.size() == 2; }));
  EXPECT_EQ(r->lines, (std::vector<std::string>{"stuck", "queued"}));
}

// A run of huge lines meets the byte bound long before the line bound; the
// drops are told in their place among the lines.
TEST(BackgroundWriter, BoundsTheQueueByBytesAndNotesDropsInPlace) {
  auto r = held_recorder();
  BackgroundWriter::Options options{.capacity = 100, .byte_capacity = 10};
  options.on_dropped = [r](std::uint64_t n) {
    std::lock_guard lock(r->mutex);
    r->lines.push_back(fmt::format("<{} dropped>", n));
  };
  BackgroundWriter writer(r->sink(r), std::move(options));
  ASSERT_TRUE(writer.try_push("first"));
  ASSERT_TRUE(r->wait_for([&] { return r->holding; }));

  EXPECT_TRUE(writer.try_push("12345678"));
  EXPECT_FALSE(writer.try_push("123"));  // 11 bytes would be queued
  EXPECT_FALSE(writer.try_push(std::string(1 << 20, 'x')));
  EXPECT_TRUE(writer.try_push("12"));  // exactly 10
  EXPECT_FALSE(writer.try_push("1"));
  EXPECT_EQ(writer.dropped(), 3u);

  r->let_go();
  EXPECT_TRUE(writer.flush(5s));
  {
    std::lock_guard lock(r->mutex);
    EXPECT_EQ(r->lines, (std::vector<std::string>{"first", "12345678", "<2 dropped>", "12", "<1 dropped>"}));
  }
  // Room again once the writer took the lines out.
  EXPECT_TRUE(writer.try_push("again"));
  writer.shutdown();
  EXPECT_EQ(r->lines.back(), "again");
}

TEST(BackgroundWriter, FlushWaitsForWhatWasQueuedAndNoLonger) {
  auto r = held_recorder();
  BackgroundWriter writer(r->sink(r));
  ASSERT_TRUE(writer.try_push("one"));
  ASSERT_TRUE(r->wait_for([&] { return r->holding; }));
  const auto start = steady_clock::now();
  EXPECT_FALSE(writer.flush(200ms));  // the sink is stuck
  EXPECT_GE(steady_clock::now() - start, 200ms);
  ASSERT_TRUE(writer.try_push("two"));
  r->let_go();
  EXPECT_TRUE(writer.flush(5s));
  std::lock_guard lock(r->mutex);
  EXPECT_EQ(r->lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace tarvox::logging
