/*
 * Tests the broadcast bus and the window registry built on it. BroadcastBus hands each published
 * WindowEvent to every live receiver through a bounded buffer, and receivers report falling behind
 * or the bus going away as Lagged or Closed items from try_recv or the recv coroutine.
 * WindowEventBus adds a registry of TabInstance records behind a shared lock, and its store,
 * close, focus and title calls update that registry and publish the matching events. LogCapture
 * collects the log lines so the tests can check exact messages, levels and targets.
 */
#include "events/bus.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "support/bus_peer.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tarvox {
namespace {

using logging::Level;
using logging::LogCapture;
using namespace std::chrono_literals;

// Takes every item already queued without waiting and stops at the first empty result; any Lagged
// or Closed item fails the test, because callers expect only events.
std::vector<WindowEvent> drain(BusReceiver& rx) {
  std::vector<WindowEvent> out;
  while (auto item = rx.try_recv()) {
    if (auto* event = std::get_if<WindowEvent>(&*item))
      out.push_back(*event);
    else
      ADD_FAILURE() << "unexpected lag or close";
  }
  return out;
}

using testing::wait_until;

// A publish with no subscriber still returns success and is only logged at trace level; events
// published after the first subscribe arrive in publish order.
TEST(BroadcastBus, DropsWithoutReceiverThenDeliversInOrder) {
  LogCapture logs;
  auto bus = WindowEventBus::create();
  ASSERT_TRUE(bus->publish(events::WindowClosed{1, 0}));
  auto dropped = logs.find(
      "Dropping event on bus 'window_system' (no subscribers yet): WindowClosed { window_id: 1, timestamp: 0 }");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].level, Level::Trace);
  EXPECT_EQ(dropped[0].target, "tarvox_tabs::events");

  auto rx = bus->subscribe();
  ASSERT_TRUE(rx);
  EXPECT_TRUE(logs.contains("New subscriber added to bus 'window_system'. Total subscribers: 1"));
  for (std::uint32_t id : {2u, 3u, 4u}) ASSERT_TRUE(bus->publish(events::WindowClosed{id, 0}));
  EXPECT_TRUE(logs.contains("Event published successfully to bus 'window_system'"));
  EXPECT_EQ(drain(*rx), (std::vector<WindowEvent>{events::WindowClosed{2, 0}, events::WindowClosed{3, 0},
                                                  events::WindowClosed{4, 0}}));
  // The count still shows the one live receiver after draining, since reading does not
  // unsubscribe.
  EXPECT_EQ(bus->broadcast().receiver_count(), 1u);
}

// The buffer holds 1024 events and the limit is 30 subscribers. Events 0 to 1024 make 1025
// publishes, so event 0 is overwritten before rx reads it: rx gets Lagged{1} first, then events 1
// to 1024. `late` had already taken event 0, so it missed nothing and its next item is event 1.
TEST(BroadcastBus, ReceiverThatFellBehindLearnsHowManyItMissed) {
  BroadcastBus bus("window_system", 1024, 30);
  auto rx = bus.subscribe();
  auto late = bus.subscribe();
  ASSERT_TRUE(rx && late);
  ASSERT_TRUE(bus.publish(events::WindowClosed{0, 0}));
  ASSERT_TRUE(late->try_recv());  // this one keeps up for one event
  for (std::uint32_t id = 1; id < 1025; ++id) ASSERT_TRUE(bus.publish(events::WindowClosed{id, 0}));

  // Lagged carries the number of events lost before this receiver read them, here only event 0.
  EXPECT_EQ(rx->try_recv(), BusReceiver::Item(BusReceiver::Lagged{1}));
  // Then the oldest still held, and on in order.
  for (std::uint32_t id = 1; id < 1025; ++id)
    ASSERT_EQ(rx->try_recv(), BusReceiver::Item(WindowEvent(events::WindowClosed{id, 0})));
  // An empty buffer yields nullopt instead of waiting.
  EXPECT_EQ(rx->try_recv(), std::nullopt);
  EXPECT_EQ(late->try_recv(), BusReceiver::Item(WindowEvent(events::WindowClosed{1, 0})));
}

// Thirty receivers fill the limit; the thirty-first subscribe returns an error and logs exactly
// one warning with the count and the limit.
TEST(BroadcastBus, RefusesTheSubscriberAboveTheLimit) {
  LogCapture logs;
  auto bus = WindowEventBus::create("window_system", 1024, 30);
  std::vector<BusReceiver> receivers;
  for (int i = 0; i < 30; ++i) receivers.push_back(std::move(*bus->subscribe()));
  EXPECT_TRUE(logs.contains("New subscriber added to bus 'window_system'. Total subscribers: 30"));

  auto refused = bus->subscribe();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EventBusError::subscriber_limit_exceeded());
  auto warn = logs.find("Subscriber limit exceeded for bus 'window_system': 30/30");
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_EQ(warn[0].level, Level::Warn);
  EXPECT_EQ(warn[0].target, "tarvox_tabs::events");

  // Destroying one receiver frees its slot, so the count follows live receivers and a new
  // subscribe succeeds.
  receivers.pop_back();
  EXPECT_TRUE(bus->subscribe());
}

// After the bus handle is released, the receiver still gets the events already buffered, then
// Closed on this and every later call.
TEST(BroadcastBus, ReceiverGetsTheRestThenClosedAfterTheBusIsReleased) {
  auto bus = WindowEventBus::create();
  auto rx = std::move(*bus->subscribe());
  ASSERT_TRUE(bus->publish(events::RefreshRequested{}));
  bus.reset();
  EXPECT_EQ(rx.try_recv(), BusReceiver::Item(WindowEvent(events::RefreshRequested{})));
  EXPECT_EQ(rx.try_recv(), BusReceiver::Item(BusReceiver::Closed{}));
  EXPECT_EQ(rx.try_recv(), BusReceiver::Item(BusReceiver::Closed{}));
}

// recv() parks the coroutine on its own io_context and is woken from another thread.
TEST(BroadcastBus, RecvWakesOnPublishAndOnRelease) {
  // The same check runs twice, once woken by a publish and once by the bus being released on
  // another thread.
  enum class Wake { Publish, Release };
  for (auto wake : {Wake::Publish, Wake::Release}) {
    auto bus = WindowEventBus::create();
    auto rx = std::move(*bus->subscribe());
    asio::io_context context;
    // use_future turns the coroutine's result into a std::future that the test can poll without
    // blocking.
    auto item = asio::co_spawn(context, rx.recv(), asio::use_future);
    context.poll();  // runs the coroutine up to its wait
    // A zero timeout only checks that the coroutine has not finished, which means it is parked
    // waiting.
    ASSERT_EQ(item.wait_for(0s), std::future_status::timeout);

    std::thread other([&] {
      if (wake == Wake::Publish)
        (void)bus->publish(events::WindowClosed{7, 1});
      else
        bus.reset();
    });
    context.run_for(testing::scaled(5s));  // returns once the coroutine has finished
    // Joining before the checks ensures the other thread's publish or reset has fully returned.
    other.join();
    ASSERT_EQ(item.wait_for(0s), std::future_status::ready);
    if (wake == Wake::Publish)
      EXPECT_EQ(item.get(), BusReceiver::Item(WindowEvent(events::WindowClosed{7, 1})));
    else
      EXPECT_EQ(item.get(), BusReceiver::Item(BusReceiver::Closed{}));
  }
}

// A receiver whose waiting coroutine was destroyed along with its io_context must not make a later
// publish fail, and the event stays available to try_recv.
TEST(BroadcastBus, PublishAfterAWaitingReceiversContextIsGone) {
  auto bus = WindowEventBus::create();
  auto rx = std::move(*bus->subscribe());
  {
    asio::io_context context;
    // The completion handler ignores the result; it exists only so co_spawn can start the
    // coroutine.
    asio::co_spawn(context, rx.recv(), [](std::exception_ptr, BusReceiver::Item) {});
    context.poll();
  }  // the waiting coroutine is dropped with its context
  EXPECT_TRUE(bus->publish(events::WindowClosed{1, 0}));
  EXPECT_EQ(rx.try_recv(), BusReceiver::Item(WindowEvent(events::WindowClosed{1, 0})));
}

// snapshot_windows gives an empty list instead of waiting when the registry lock is held for
// writing, or when a writer is queued behind a reader.
TEST(WindowEventBus, SnapshotIsEmptyWhileAWriterHoldsOrWaits) {
  auto bus = WindowEventBus::create();
  ASSERT_TRUE(bus->store_window({1, "a", false, std::nullopt}));
  // The test peer exposes the bus's internal shared lock so the test can take it directly.
  auto& lock = WindowEventBusTestPeer::lock(*bus);

  {
    std::unique_lock writer(lock);
    EXPECT_TRUE(bus->snapshot_windows().empty());
  }
  EXPECT_EQ(bus->snapshot_windows().size(), 1u);

  // A reader holds the lock and a writer queues behind it: new readers stay out.
  std::promise<void> release_reader;
  std::promise<void> reader_in;
  std::thread reader([&] {
    std::shared_lock hold(lock);
    reader_in.set_value();
    release_reader.get_future().wait();
  });
  reader_in.get_future().wait();
  std::atomic<bool> writer_done{false};
  std::thread writer([&] {
    std::unique_lock hold(lock);
    writer_done = true;
  });
  // wait_until polls because the writer thread may not be queued yet when the first snapshot runs.
  EXPECT_TRUE(wait_until([&] { return bus->snapshot_windows().empty(); }));
  // The writer is still blocked behind the reader's shared hold.
  EXPECT_FALSE(writer_done);
  release_reader.set_value();
  reader.join();
  writer.join();
  EXPECT_TRUE(writer_done);
  // Once both threads have ended, the stored record shows again through both reads.
  EXPECT_EQ(bus->get_all_windows().size(), 1u);
  EXPECT_EQ(bus->snapshot_windows().size(), 1u);
}

// A second store with an already known id changes nothing. It writes no second log line, publishes
// no second event and keeps the first record's fields.
TEST(WindowEventBus, StoreKeepsTheFirstRecord) {
  LogCapture logs;
  auto bus = WindowEventBus::create();
  auto rx = std::move(*bus->subscribe());
  ASSERT_TRUE(bus->store_window({4242, "Tarvox - Alice (S)", true, "Alice"}));
  ASSERT_TRUE(bus->store_window({4242, "other", false, std::nullopt}));

  auto stored = logs.find("Stored window in bus: ID 4242 - Total: 1");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].target, "tarvox_tabs::event_bus");
  auto detected = logs.find("New window detected: ID 4242");
  ASSERT_EQ(detected.size(), 1u);
  EXPECT_EQ(detected[0].target, "tarvox_tabs::events::window");

  auto got = drain(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<events::WindowDetected>(got[0]).instance,
            (TabInstance{4242, "Tarvox - Alice (S)", true, "Alice"}));
  // The detected event gets a nonzero timestamp from the clock, not one passed in.
  EXPECT_GT(std::get<events::WindowDetected>(got[0]).timestamp, 0u);
  EXPECT_EQ(bus->get_all_windows(), (std::vector<TabInstance>{{4242, "Tarvox - Alice (S)", true, "Alice"}}));
}

// window_closed for an id that was never stored still logs and publishes WindowClosed, and the
// remaining count stays 1 because nothing was removed.
TEST(WindowEventBus, ClosedForAnUnknownIdStillPublishes) {
  LogCapture logs;
  auto bus = WindowEventBus::create();
  ASSERT_TRUE(bus->store_window({1, "a", false, std::nullopt}));
  auto rx = std::move(*bus->subscribe());
  ASSERT_TRUE(bus->window_closed(99));
  EXPECT_TRUE(logs.contains("Removed from bus: ID 99 - Total remaining: 1"));
  EXPECT_TRUE(logs.contains("Window closed: ID 99"));
  auto got = drain(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<events::WindowClosed>(got[0]).window_id, 99u);

  ASSERT_TRUE(bus->window_closed(1));
  EXPECT_TRUE(logs.contains("Removed from bus: ID 1 - Total remaining: 0"));
  EXPECT_TRUE(bus->get_all_windows().empty());
}

// The window given the focus is the one active record, whatever the
// previous id says.
TEST(WindowEventBus, FocusChangeLeavesTheCurrentWindowTheOnlyActiveOne) {
  struct Case {
    std::optional<std::uint32_t> previous;
    std::uint32_t current;
    std::vector<bool> active;  // of windows 1, 2, 3 afterwards; 1 starts active
    std::string debug;
  };
  // The debug line prints the previous id as None or Some(n); with an unknown current id (77),
  // every active flag is cleared and no record stays active.
  const Case cases[] = {
      {std::nullopt, 2, {false, true, false}, "Focus changed: None -> 2"},
      {3, 2, {false, true, false}, "Focus changed: Some(3) -> 2"},
      {1, 2, {false, true, false}, "Focus changed: Some(1) -> 2"},
      {1, 1, {true, false, false}, "Focus changed: Some(1) -> 1"},
      {1, 77, {false, false, false}, "Focus changed: Some(1) -> 77"},
  };
  for (const auto& c : cases) {
    LogCapture logs;
    auto bus = WindowEventBus::create();
    for (std::uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(bus->store_window({id, "t", id == 1, std::nullopt}));
    auto rx = std::move(*bus->subscribe());
    ASSERT_TRUE(bus->focus_changed(c.previous, c.current));
    std::vector<bool> active(3);
    // The ids are 1 to 3, so id - 1 indexes the flags.
    for (const auto& w : bus->get_all_windows()) active[w.id - 1] = w.active;
    EXPECT_EQ(active, c.active) << c.debug;
    EXPECT_TRUE(logs.contains(c.debug));
    auto got = drain(rx);
    ASSERT_EQ(got.size(), 1u);
    auto& focus = std::get<events::FocusChanged>(got[0]);
    EXPECT_EQ(focus.previous_id, c.previous);
    EXPECT_EQ(focus.current_id, c.current);
  }
}

// A known window takes the new title and a character name derived from it: a title shaped like the
// stored one yields the name, and a bare "Tarvox" yields none. For an unknown window, a title
// without a character name publishes nothing, while a character title adds an inactive record and
// publishes WindowDetected.
TEST(WindowEventBus, TitleChange) {
  // Registered window 1 "Tarvox - Alice (S)" named Alice, active.
  struct Case {
    std::uint32_t id;
    std::string new_title;
    std::optional<WindowEvent> published;  // timestamp ignored
    std::vector<TabInstance> registry;     // sorted by id
  };
  const TabInstance alice{1, "Tarvox - Alice (S)", true, "Alice"};
  const Case cases[] = {
      {1,
       "Tarvox - Bob (S)",
       events::TitleChanged{1, "old", "Tarvox - Bob (S)", 0},
       {{1, "Tarvox - Bob (S)", true, "Bob"}}},
      {1, "Tarvox", events::TitleChanged{1, "old", "Tarvox", 0}, {{1, "Tarvox", true, std::nullopt}}},
      {2, "Loading", std::nullopt, {alice}},
      {2,
       "Tarvox - Carol (S)",
       events::WindowDetected{{2, "Tarvox - Carol (S)", false, "Carol"}, 0},
       {alice, {2, "Tarvox - Carol (S)", false, "Carol"}}},
  };
  for (const auto& c : cases) {
    LogCapture logs;
    auto bus = WindowEventBus::create();
    ASSERT_TRUE(bus->store_window(alice));
    auto rx = std::move(*bus->subscribe());
    // The event's old title is the argument passed here, "old", not the title held in the
    // registry.
    ASSERT_TRUE(bus->title_changed(c.id, "old", c.new_title));
    auto got = drain(rx);
    ASSERT_EQ(got.size(), c.published ? 1u : 0u) << c.new_title;
    if (c.published) {
      // Numbered after the registry's last change, which a copy now shows.
      const auto copy = bus->get_all_windows_numbered();
      std::visit(
          [&](auto& e) {
            // The requires checks zero whichever fields the alternative has, so one visitor serves
            // both TitleChanged and WindowDetected. A sequence field must be above 1 and must
            // equal the registry copy's number.
            if constexpr (requires { e.timestamp; }) e.timestamp = 0;
            if constexpr (requires { e.sequence; }) {
              EXPECT_GT(e.sequence, 1u) << c.new_title;
              EXPECT_EQ(e.sequence, copy.sequence) << c.new_title;
              e.sequence = 0;
            }
          },
          got[0]);
      EXPECT_EQ(got[0], *c.published) << c.new_title;
    }
    auto registry = bus->get_all_windows();
    // The test does not rely on the order of get_all_windows, so it sorts by id before comparing.
    std::sort(registry.begin(), registry.end(), [](auto& a, auto& b) { return a.id < b.id; });
    EXPECT_EQ(registry, c.registry) << c.new_title;
    // Only the case of an unknown window with a character title should log the synthesizing line,
    // under the observer target.
    bool synthesized = c.published && std::holds_alternative<events::WindowDetected>(*c.published);
    auto line = logs.find(
        "TitleChanged for unknown window 2 reveals character title 'Tarvox - Carol (S)' — synthesizing "
        "WindowDetected");
    EXPECT_EQ(line.size(), synthesized ? 1u : 0u);
    if (synthesized) {
      EXPECT_EQ(line[0].target, "tarvox_tabs::observer");
    }
  }
}

}  // namespace
}  // namespace tarvox
