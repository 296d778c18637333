// The bus stream body and the subscription's recipes.
#include "views/subscription.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "events/bus.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/headless.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "views/app.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using logging::Level;
using logging::LogCapture;

// The log target under which the bus stream writes its lines.
constexpr auto kGui = "tarvox_tabs::gui";

events::WindowClosed closed(std::uint32_t id) { return events::WindowClosed{id, 1}; }

using testing::wait_until;

// Lines this stream wrote, in order.
std::vector<logging::CapturedEvent> gui_lines(const LogCapture& capture) {
  std::vector<logging::CapturedEvent> out;
  for (auto& e : capture.events())
    if (e.target == kGui) out.push_back(e);
  return out;
}

// Runs the body on a runtime thread of its own; `channel_room` stands in for
// the 100 items of the real channel where a test needs it full.
struct Body {
  // A single runtime thread runs bus_event_stream; use_future makes `done` ready when the
  // coroutine returns.
  explicit Body(const WindowBusSlot& slot, std::size_t channel_room = kBusChannelCapacity) : threads("tt-test-gui", 1) {
    auto [sender, s] = ui::make_channel<BusItem>(channel_room);
    stream.emplace(std::move(s));
    done = asio::co_spawn(threads.executor(), bus_event_stream(std::move(sender), slot), asio::use_future);
  }
  ~Body() {
    stream->close();
    threads.shutdown();
  }
  // The bound is scaled by testing::scaled before waiting.
  bool finished(std::chrono::milliseconds bound = 3s) {
    return done.wait_for(testing::scaled(bound)) == std::future_status::ready;
  }
  // Polls the stream until an item arrives, and returns nullopt if the bound passes first.
  std::optional<BusItem> next(std::chrono::milliseconds bound = 3s) {
    std::optional<BusItem> item;
    wait_until([&] { return (item = stream->try_next()).has_value(); }, bound);
    return item;
  }

  // Declared first, so it is built before the constructor's initializer asks it for an executor.
  runtime::ThreadGroup threads;
  std::optional<ui::Stream<BusItem>> stream;
  std::future<void> done;
};

TEST(BusEventStream, WithoutABusItLogsOnceAndSendsNothing) {
  LogCapture capture;
  WindowBusSlot empty;
  Body body(empty);
  // With an empty slot, the body ends by itself instead of waiting.
  ASSERT_TRUE(body.finished());
  auto lines = gui_lines(capture);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, Level::Error);
  EXPECT_EQ(lines[0].message, "❌ WINDOW_BUS not initialized");
  EXPECT_FALSE(body.stream->try_next());
}

TEST(BusEventStream, ARefusedSubscriptionGivesExactlyOneBusError) {
  LogCapture capture;
  WindowBusSlot slot;
  auto bus = WindowEventBus::create("t", 16, 1);
  // This holds the single subscriber place the bus allows, so the body's own subscribe is refused.
  auto taken = bus->subscribe();  // the only place there is
  ASSERT_TRUE(taken);
  slot.set(bus);
  Body body(slot);
  ASSERT_TRUE(body.finished());
  auto item = body.stream->try_next();
  ASSERT_TRUE(item);
  // The refusal reaches the consumer as a string item, followed by nothing more.
  EXPECT_EQ(std::get<std::string>(*item), "Subscription failed: Subscriber limit exceeded");
  EXPECT_FALSE(body.stream->try_next());
  auto lines = gui_lines(capture);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "❌ Failed to subscribe to window events: Subscriber limit exceeded");
}

TEST(BusEventStream, ForwardsEveryEventInOrderAndLogsIt) {
  LogCapture capture;
  WindowBusSlot slot;
  auto bus = WindowEventBus::create("t", 16, 30);
  slot.set(bus);
  Body body(slot);
  // Waits until the body's receiver exists, so all three events are published after it subscribes.
  ASSERT_TRUE(wait_until([&] { return bus->broadcast().receiver_count() == 1; }));
  for (std::uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(bus->publish(closed(id)));
  for (std::uint32_t id : {1u, 2u, 3u}) {
    auto item = body.next();
    ASSERT_TRUE(item);
    EXPECT_EQ(std::get<WindowEvent>(*item), WindowEvent(closed(id)));
  }
  // One debug line per event; event 2's line is looked up.
  auto debug = capture.find("Received window event: " + debug_text(WindowEvent(closed(2))));
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].level, Level::Debug);
  EXPECT_EQ(debug[0].target, kGui);
}

TEST(BusEventStream, ALagIsReportedAndDeliveryGoesOnWithTheOldestHeldEvent) {
  LogCapture capture;
  WindowBusSlot slot;
  auto bus = WindowEventBus::create("t", 4, 30);
  slot.set(bus);
  // With room for one item, the channel fills after event 1.
  Body body(slot, 1);  // a channel with room for one item
  ASSERT_TRUE(wait_until([&] { return bus->broadcast().receiver_count() == 1; }));
  ASSERT_TRUE(bus->publish(closed(1)));  // goes into the channel
  ASSERT_TRUE(bus->publish(closed(2)));  // taken, then held while the channel is full
  // The wait makes sure event 2 has left the bus buffer before events 3 to 9 arrive, so it does
  // not take one of the four places.
  ASSERT_TRUE(wait_until([&] {
    auto lines = gui_lines(capture);
    return std::count_if(lines.begin(), lines.end(),
                         [](auto& e) { return e.message.starts_with("Received window event"); }) == 2;
  }));
  // Seven events go into a bus buffer of 4, so only 6 to 9 stay and 7 - 4 = 3 are lost.
  for (std::uint32_t id = 3; id <= 9; ++id) ASSERT_TRUE(bus->publish(closed(id)));  // 3, 4, 5 fall out

  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 6; ++i) {
    auto item = body.next();
    ASSERT_TRUE(item);
    ids.push_back(std::get<events::WindowClosed>(std::get<WindowEvent>(*item)).window_id);
  }
  // Event 2 was held, so it still arrives before the survivors.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 6, 7, 8, 9}));
  auto lag = capture.find("Subscription lagged by 3 events, continuing");
  ASSERT_EQ(lag.size(), 1u);
  EXPECT_EQ(lag[0].level, Level::Warn);
}

TEST(BusEventStream, AClosedBusIsLoggedOnceAndEndsTheStreamQuietly) {
  LogCapture capture;
  // Kept on the heap so that reset drops the slot's reference to the bus.
  auto slot = std::make_unique<WindowBusSlot>();
  slot->set(WindowEventBus::create("t", 16, 30));
  Body body(*slot);
  // Wait for subscribe's last line, not just the count: it still reads the
  // bus after the receiver is counted.
  ASSERT_TRUE(wait_until([&] { return capture.contains("New subscriber added to bus 't'. Total subscribers: 1"); }));
  slot.reset();  // the last reference: the bus closes its channel
  ASSERT_TRUE(body.finished());
  // The closed channel is logged exactly once, and the body finishes without sending an error
  // item.
  EXPECT_EQ(capture.find("Window event channel closed").size(), 1u);
  EXPECT_FALSE(body.stream->try_next());
}

TEST(BusItems, MapToBusEventAndBusError) {
  // Events and error strings pass through unchanged, wrapped as BusEvent and BusError.
  EXPECT_EQ(map_bus_item(WindowEvent(closed(4))), Message(msg::BusEvent{closed(4)}));
  EXPECT_EQ(map_bus_item(std::string("Subscription failed: x")), Message(msg::BusError{"Subscription failed: x"}));
}

TEST(WindowEvents, OnlyAMoveBecomesWindowMoved) {
  const std::vector<std::pair<ui::window::Event, Message>> cases = {
      {ui::window::Moved{{500, -20}}, msg::WindowMoved{500, -20}},
      {ui::window::Resized{{25, 37}}, msg::TaskDone{}},
      {ui::window::Focused{}, msg::TaskDone{}},
      {ui::window::Unfocused{}, msg::TaskDone{}},
      {ui::window::CloseRequested{}, msg::TaskDone{}},
  };
  // Only Moved carries data, its position; every other window event becomes TaskDone, and the
  // window id does not appear in the result.
  for (const auto& [event, expected] : cases) EXPECT_EQ(map_window_event(ui::WindowId{9}, event), expected);
}

TEST(Subscription, TheBusRecipeKeepsItsIdentityAndWindowEventsComeOnlyWhileOpen) {
  auto closed_panel = subscription(false);
  auto open_panel = subscription(true);
  ASSERT_EQ(closed_panel.recipes().size(), 1u);
  ASSERT_EQ(open_panel.recipes().size(), 2u);
  // The bus recipe is first in both and has the same identity whether the panel is open or not,
  // and across calls.
  EXPECT_EQ(closed_panel.recipes()[0].identity, open_panel.recipes()[0].identity);
  EXPECT_EQ(subscription(false).recipes()[0].identity, closed_panel.recipes()[0].identity);
  EXPECT_EQ(open_panel.recipes()[1].identity.kind, ui::Identity::Kind::WindowEvents);
}

// The shell running the real subscription over the process-wide slot.
struct Panel {
  // Drives which recipes subscription returns.
  bool open = false;
  // Every message update sees, kept in order.
  std::vector<Message> received;
};

TEST(Subscription, OneBusSubscriptionLastsThroughOpeningAndClosingThePanel) {
  WINDOW_BUS.set(WindowEventBus::create("window_system", 64, 30));  // kept if a test already set it
  // The bus is read back from the slot, since a bus set by an earlier test stays in place.
  WindowEventBus* bus = WINDOW_BUS.get();
  // Receivers other tests left on the shared bus are counted in the baseline.
  const std::size_t before = bus->broadcast().receiver_count();

  ui::Program<Panel, Message> program;
  program.boot = [] { return std::pair<Panel, ui::Task<Message>>{Panel{}, ui::Task<Message>{}}; };
  program.update = [](Panel& p, Message m) {
    // Only Settings messages change `open`: OpenPanel sets it, and any other settings message
    // clears it.
    if (auto* settings = std::get_if<msg::Settings>(&m))
      p.open = std::holds_alternative<settings_msg::OpenPanel>(settings->message);
    p.received.push_back(std::move(m));
    return ui::Task<Message>{};
  };
  program.view = [](const Panel&, ui::Dispatch<Message>&) {};
  program.subscription = [](const Panel& p) { return subscription(p.open); };
  ui::HeadlessApp<Panel, Message> app(std::move(program));
  // Pumps until the program's bus subscription has added exactly one receiver.
  ASSERT_TRUE(app.pump_until([&] { return bus->broadcast().receiver_count() == before + 1; }));

  for (int i = 0; i < 3; ++i) {
    app.engine().post(msg::Settings{settings_msg::OpenPanel{}});
    app.process();
    app.engine().post(msg::Settings{settings_msg::ClosePanel{}});
    app.process();
  }
  // After three open and close cycles, the receiver count is back to the one the program added.
  EXPECT_EQ(bus->broadcast().receiver_count(), before + 1);
  // An event published now still reaches update as a BusEvent, so the subscription is live after
  // the cycles.
  ASSERT_TRUE(bus->publish(closed(42)));
  EXPECT_TRUE(app.pump_until([&] {
    const auto& r = app.state().received;
    return std::find(r.begin(), r.end(), Message(msg::BusEvent{closed(42)})) != r.end();
  }));
}

}  // namespace
}  // namespace tarvox
