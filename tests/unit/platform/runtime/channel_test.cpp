// One table of cases run over the bounded and the unbounded channel: a full
// channel, a closed one, the drain after close, and a receiver that sleeps
// until a plain thread sends.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/bounded_channel.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/unbounded_channel.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "support/wait.hpp"

namespace tarvox::runtime {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// What the receiver saw, and on which thread.
struct Received {
  std::vector<std::string> values;
  std::thread::id thread;
};

// The receiving side of a channel runs on a thread of its own; `sleeps()`
// counts the times it is known to be asleep on an empty channel.
class ReceiverThread {
 public:
  virtual ~ReceiverThread() = default;
  virtual std::size_t sleeps() const = 0;
  std::future<Received>& result() { return result_; }

 protected:
  std::future<Received> result_;
};

// A coroutine on an io_context of one thread. A marker posted just before
// each receive can only run once the coroutine has parked in it.
class CoroutineReceiver final : public ReceiverThread {
 public:
  explicit CoroutineReceiver(BoundedReceiver<std::string> rx) {
    result_ = asio::co_spawn(
        context_,
        [this, rx = std::move(rx)]() mutable -> asio::awaitable<Received> {
          Received got;
          for (;;) {
            asio::post(context_, [this] { ++parked_; });
            auto value = co_await rx.recv();
            if (!value) break;
            got.values.push_back(std::move(*value));
            got.thread = std::this_thread::get_id();
          }
          co_return got;
        },
        asio::use_future);
    thread_ = std::thread([this] { context_.run(); });
  }
  ~CoroutineReceiver() override {
    context_.stop();
    thread_.join();
  }
  std::size_t sleeps() const override { return parked_.load(); }

 private:
  asio::io_context context_;
  std::atomic<std::size_t> parked_{0};
  std::thread thread_;
};

// Whether the thread `tid` of this process is asleep in the kernel.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < line.size() && line[end_of_name + 2] == 'S';
}

// A plain thread that polls without waiting and sleeps on the channel's event
// descriptor; asleep once it announced the sleep and the kernel shows it
// sleeping.
class PollingReceiver final : public ReceiverThread {
 public:
  explicit PollingReceiver(UnboundedReceiver<std::string> rx) {
    std::packaged_task<Received(UnboundedReceiver<std::string>)> task([this](UnboundedReceiver<std::string> rx) {
      tid_ = static_cast<pid_t>(syscall(SYS_gettid));
      const auto wake = std::dynamic_pointer_cast<EventFd>(rx.waker());
      const int fds[] = {wake->fd()};
      Received got;
      for (;;) {
        auto value = rx.try_recv();
        if (value) {
          got.values.push_back(std::move(*value));
          got.thread = std::this_thread::get_id();
        } else if (value.error() == TryRecvError::Closed) {
          break;
        } else {
          ++announced_;
          (void)wait_readable(fds);
          wake->drain();
        }
      }
      return got;
    });
    result_ = task.get_future();
    thread_ = std::thread(std::move(task), std::move(rx));
  }
  ~PollingReceiver() override { thread_.join(); }
  std::size_t sleeps() const override {
    const std::size_t announced = announced_.load();
    if (announced == 0) return 0;
    return asleep(tid_.load()) ? announced : announced - 1;  // the last one may not have begun
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<std::size_t> announced_{0};
  std::thread thread_;
};

struct Bounded {
  static constexpr std::size_t kCapacity = 2;
  static constexpr std::string_view kClosedText = "channel closed";
  static auto make() { return make_bounded_channel<std::string>(kCapacity); }
  static auto send(const BoundedSender<std::string>& tx, std::string v) { return tx.try_send(std::move(v)); }
  static std::unique_ptr<ReceiverThread> receive(BoundedReceiver<std::string> rx) {
    return std::make_unique<CoroutineReceiver>(std::move(rx));
  }
};

struct Unbounded {
  static constexpr std::size_t kCapacity = 0;  // none
  static constexpr std::string_view kClosedText = "sending on a closed channel";
  static auto make() { return make_unbounded_channel<std::string>(std::make_shared<EventFd>()); }
  static auto send(const UnboundedSender<std::string>& tx, std::string v) { return tx.send(std::move(v)); }
  static std::unique_ptr<ReceiverThread> receive(UnboundedReceiver<std::string> rx) {
    return std::make_unique<PollingReceiver>(std::move(rx));
  }
};

template <class Kind>
class ChannelContract : public ::testing::Test {};
using Kinds = ::testing::Types<Bounded, Unbounded>;
TYPED_TEST_SUITE(ChannelContract, Kinds);

TYPED_TEST(ChannelContract, FullOnlyAtItsCapacityAndRoomAgainAfterAReceive) {
  auto [tx, rx] = TypeParam::make();
  const std::size_t offers = TypeParam::kCapacity == 0 ? 1000 : TypeParam::kCapacity;
  for (std::size_t i = 0; i < offers; ++i) ASSERT_TRUE(TypeParam::send(tx, std::to_string(i)));
  if constexpr (TypeParam::kCapacity > 0) {
    auto refused = TypeParam::send(tx, "over");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, SendFailure::Full);
    EXPECT_EQ(refused.error().value, "over");
    EXPECT_EQ(refused.error().text(), "no available capacity");
  }
  EXPECT_EQ(rx.try_recv(), "0");
  EXPECT_TRUE(TypeParam::send(tx, "again"));
}

TYPED_TEST(ChannelContract, ClosedOnceTheReceiverIsGoneAndTheValueComesBack) {
  auto [tx, rx] = TypeParam::make();
  ASSERT_TRUE(TypeParam::send(tx, "kept"));
  { auto gone = std::move(rx); }
  auto refused = TypeParam::send(tx, "back");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().failure, SendFailure::Closed);
  EXPECT_EQ(refused.error().value, "back");
  EXPECT_EQ(refused.error().text(), TypeParam::kClosedText);
}

TYPED_TEST(ChannelContract, DrainsWhatWasQueuedAndIsClosedOnlyOnceEverySenderIsGone) {
  auto [tx, rx] = TypeParam::make();
  auto copy = tx;
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));
  ASSERT_TRUE(TypeParam::send(copy, "1"));
  tx = decltype(tx){};
  EXPECT_EQ(rx.try_recv(), "1");
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));  // a copy still sends
  ASSERT_TRUE(TypeParam::send(copy, "2"));
  copy = decltype(copy){};
  EXPECT_EQ(rx.try_recv(), "2");
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Closed));
}

TYPED_TEST(ChannelContract, ASleepingReceiverIsWokenByAPlainThreadAndDrainsBeforeItEnds) {
  auto [tx, rx] = TypeParam::make();
  auto receiver = TypeParam::receive(std::move(rx));
  std::thread::id sender_id;
  std::thread sender([&, tx = std::move(tx)]() mutable {
    sender_id = std::this_thread::get_id();
    ASSERT_TRUE(wait_until([&] { return receiver->sleeps() >= 1; }));
    ASSERT_TRUE(TypeParam::send(tx, "1"));  // straight to the sleeper
    ASSERT_TRUE(wait_until([&] { return receiver->sleeps() >= 2; }));
    ASSERT_TRUE(TypeParam::send(tx, "2"));
    ASSERT_TRUE(TypeParam::send(tx, "3"));
    tx = decltype(tx){};  // closed with values still queued: they are not lost
  });
  sender.join();
  ASSERT_EQ(receiver->result().wait_for(testing::scaled(10s)), std::future_status::ready);
  auto got = receiver->result().get();
  EXPECT_EQ(got.values, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_NE(got.thread, sender_id);
}

TEST(ChannelContract, ALastSenderLeavingWakesASleepingReceiver) {
  auto [tx, rx] = make_bounded_channel<std::string>(1);
  CoroutineReceiver coroutine(std::move(rx));
  ASSERT_TRUE(wait_until([&] { return coroutine.sleeps() >= 1; }));
  tx = BoundedSender<std::string>{};
  ASSERT_EQ(coroutine.result().wait_for(testing::scaled(10s)), std::future_status::ready);
  EXPECT_TRUE(coroutine.result().get().values.empty());

  auto [utx, urx] = Unbounded::make();
  PollingReceiver polling(std::move(urx));
  ASSERT_TRUE(wait_until([&] { return polling.sleeps() >= 1; }));
  utx = UnboundedSender<std::string>{};
  ASSERT_EQ(polling.result().wait_for(testing::scaled(10s)), std::future_status::ready);
  EXPECT_TRUE(polling.result().get().values.empty());
}

// A value handed straight to the parked receiver counts against the
// capacity until the receiver has run.
TEST(BoundedChannel, AValueHandedToTheParkedReceiverStillTakesRoom) {
  asio::io_context context;  // run only here, on this thread
  auto [tx, rx] = make_bounded_channel<int>(2);
  std::vector<int> got;
  asio::co_spawn(
      context,
      [&got, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        while (auto v = co_await rx.recv()) got.push_back(*v);
      },
      asio::detached);
  context.poll();  // parks in the receive
  ASSERT_TRUE(tx.try_send(1));
  ASSERT_TRUE(tx.try_send(2));
  auto refused = tx.try_send(3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().failure, SendFailure::Full);
  context.poll();
  EXPECT_EQ(got, (std::vector{1, 2}));
  EXPECT_TRUE(tx.try_send(3));
  tx = BoundedSender<int>{};
  context.poll();
  EXPECT_EQ(got, (std::vector{1, 2, 3}));
}

// The receiver's io_context goes first while senders stay: the waiting
// coroutine goes with it, and later sends are refused instead of being
// posted to a context that no longer exists.
TEST(BoundedChannel, AContextThatEndsWhileTheReceiverWaitsDropsIt) {
  auto [tx, rx] = make_bounded_channel<int>(2);
  auto frame = std::make_shared<int>(0);
  std::weak_ptr<int> frame_alive = frame;
  {
    asio::io_context context;
    asio::co_spawn(
        context,
        [frame = std::move(frame), rx = std::move(rx)]() mutable -> asio::awaitable<void> {
          while (co_await rx.recv()) {
          }
        },
        asio::detached);
    context.poll();  // parks in the receive
    ASSERT_FALSE(frame_alive.expired());
  }
  EXPECT_TRUE(frame_alive.expired());
  auto late = tx.try_send(1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().failure, SendFailure::Closed);
  tx = BoundedSender<int>{};  // the last sender leaving wakes nobody
}

}  // namespace
}  // namespace tarvox::runtime
