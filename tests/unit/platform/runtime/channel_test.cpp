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
#include <functional>
#include <future>
#include <memory>
#include <optional>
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

// A coroutine that sends one value, waiting for room, on a context of its
// own that the test runs step by step.
struct WaitingSend {
  std::optional<asio::io_context> context{std::in_place};
  std::optional<bool> result;
  std::weak_ptr<int> frame;

  void start(BoundedSender<std::string> tx, std::string value) {
    auto alive = std::make_shared<int>(0);
    frame = alive;
    asio::co_spawn(
        *context,
        [this, alive, tx = std::move(tx), value = std::move(value)]() -> asio::awaitable<void> {
          result = co_await tx.send(value);
        },
        asio::detached);
    context->poll();
  }
  void run() {
    if (context) context->poll();
  }
};

TEST(BoundedChannel, ASendWaitsWhileFullUntilTheReceiverTakesOneClosesOrGoes) {
  struct Case {
    const char* what;
    std::function<void(std::optional<BoundedReceiver<std::string>>&, WaitingSend&)> act;
    std::optional<bool> result;  // none: never resumed
    bool frame_dropped;
    std::vector<std::string> then_queued;  // what the receiver finds afterwards, if it is there
  };
  const Case cases[] = {
      {"the receiver takes one", [](auto& rx, auto&) { EXPECT_EQ(rx->try_recv(), "1"); }, true, true, {"2"}},
      {"the receiver closes the channel", [](auto& rx, auto&) { rx->close(); }, false, true, {}},
      {"the receiver is gone", [](auto& rx, auto&) { rx.reset(); }, false, true, {}},
      {"the sender's context shuts down", [](auto&, auto& send) { send.context.reset(); }, std::nullopt, true, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [tx, receiver] = make_bounded_channel<std::string>(1);
    std::optional<BoundedReceiver<std::string>> rx(std::move(receiver));
    ASSERT_TRUE(tx.try_send("1"));
    WaitingSend send;
    send.start(tx, "2");
    EXPECT_FALSE(send.result);  // full: it waits
    auto jumped = tx.try_send("3");
    ASSERT_FALSE(jumped);  // no room while it waits
    EXPECT_EQ(jumped.error().failure, SendFailure::Full);

    c.act(rx, send);
    send.run();
    EXPECT_EQ(send.result, c.result);
    EXPECT_EQ(send.frame.expired(), c.frame_dropped);
    if (!rx) continue;
    std::vector<std::string> queued;
    while (auto value = rx->try_recv()) queued.push_back(std::move(*value));
    EXPECT_EQ(queued, c.then_queued);
    const bool closed = !c.result.value_or(true);
    EXPECT_EQ(rx->try_recv(), std::unexpected(closed ? TryRecvError::Closed : TryRecvError::Empty));
    if (closed) {
      auto late = tx.try_send("late");
      ASSERT_FALSE(late);
      EXPECT_EQ(late.error().failure, SendFailure::Closed);
    }
  }
}

// A receiver that closes the channel ends its own waiting receive, while
// senders are still there.
TEST(BoundedChannel, ClosingFromTheReceivingSideEndsAWaitingReceive) {
  asio::io_context context;
  auto [tx, rx] = make_bounded_channel<int>(4);
  auto shared = std::make_shared<BoundedReceiver<int>>(std::move(rx));
  std::optional<std::optional<int>> got;
  asio::co_spawn(
      context, [shared, &got]() -> asio::awaitable<void> { got = co_await shared->recv(); }, asio::detached);
  context.poll();  // parks in the receive
  ASSERT_FALSE(got);
  shared->close();
  context.poll();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::nullopt);
  auto late = tx.try_send(1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().failure, SendFailure::Closed);
}

// Waiting senders on one thread, the receiver on another, with room for one
// value: every value arrives, in order, and nobody is left waiting.
TEST(BoundedChannel, WaitingSendsAcrossThreadsDeliverEveryValueInOrder) {
  constexpr int kValues = 2000;
  auto [tx, rx] = make_bounded_channel<int>(1);
  asio::io_context receiving;
  auto received = asio::co_spawn(
      receiving,
      [rx = std::move(rx)]() mutable -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto v = co_await rx.recv()) got.push_back(*v);
        co_return got;
      },
      asio::use_future);
  asio::io_context sending;
  auto sent = asio::co_spawn(
      sending,
      [tx = std::move(tx)]() mutable -> asio::awaitable<bool> {
        for (int i = 0; i < kValues; ++i)
          if (!co_await tx.send(i)) co_return false;
        tx = BoundedSender<int>{};  // the last sender leaving ends the receive
        co_return true;
      },
      asio::use_future);
  std::thread receiver([&] { receiving.run(); });
  std::thread sender([&] { sending.run(); });
  const bool ended = received.wait_for(testing::scaled(20s)) == std::future_status::ready;
  if (!ended) {
    receiving.stop();
    sending.stop();
  }
  receiver.join();
  sender.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(sent.get());
  std::vector<int> expected(kValues);
  for (int i = 0; i < kValues; ++i) expected[i] = i;
  EXPECT_EQ(received.get(), expected);
}

}  // namespace
}  // namespace tarvox::runtime
