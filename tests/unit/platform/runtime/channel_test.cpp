#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <thread>

#include "platform/runtime/bounded_channel.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/unbounded_channel.hpp"

namespace tarvox::runtime {
namespace {

using namespace std::chrono_literals;

TEST(UnboundedChannel, SendFailsOnceTheReceiverIsGoneAndHandsTheValueBack) {
  auto [tx, rx] = make_unbounded_channel<std::string>();
  ASSERT_TRUE(tx.send("kept"));
  { auto gone = std::move(rx); }
  auto sent = tx.send("back");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().value, "back");
  EXPECT_EQ(sent.error().text(), "sending on a closed channel");
}

TEST(UnboundedChannel, DisconnectedOnlyAfterEveryCopyIsGoneAndTheQueueIsDrained) {
  auto wake = std::make_shared<WakeSignal>();
  auto [tx, rx] = make_unbounded_channel<int>(wake);
  auto copy = tx;
  auto seen = wake->epoch();
  ASSERT_TRUE(copy.send(1));
  EXPECT_NE(wake->epoch(), seen);

  tx = UnboundedSender<int>{};
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));
  ASSERT_TRUE(copy.send(2));
  seen = wake->epoch();
  copy = UnboundedSender<int>{};
  EXPECT_NE(wake->epoch(), seen);  // a sleeping receiver learns that the last sender left
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Disconnected));
}

TEST(BoundedChannel, TrySendNeverWaits) {
  auto [tx, rx] = make_bounded_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  EXPECT_EQ(tx.try_send(3), std::unexpected(TrySendError::Full));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.try_send(3));
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.try_send(4), std::unexpected(TrySendError::Closed));
}

TEST(BoundedChannel, ReceiverIsWokenByAPlainThreadAndDrainsBeforeItEnds) {
  auto rt = Runtime::build().value();
  auto [tx, rx] = make_bounded_channel<int>(4);
  auto received = asio::co_spawn(
      rt->executor(),
      [rx = std::move(rx)]() mutable -> asio::awaitable<std::pair<std::vector<int>, std::thread::id>> {
        std::vector<int> got;
        std::thread::id where;
        while (auto v = co_await rx.recv()) {
          got.push_back(*v);
          where = std::this_thread::get_id();
        }
        co_return std::pair{got, where};
      },
      asio::use_future);

  std::thread sender([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);  // lets the receiver park first
    ASSERT_TRUE(tx.try_send(1));
    ASSERT_TRUE(tx.try_send(2));
    ASSERT_TRUE(tx.try_send(3));
    tx = BoundedSender<int>{};  // closed with values still queued: they are not lost
  });
  const auto sender_id = sender.get_id();
  sender.join();
  ASSERT_EQ(received.wait_for(5s), std::future_status::ready);
  auto [got, where] = received.get();
  EXPECT_EQ(got, (std::vector{1, 2, 3}));
  EXPECT_NE(where, sender_id);
  rt->shutdown();
}

}  // namespace
}  // namespace tarvox::runtime
