// subscription.cpp: the bus stream and the window-event mapping.
#include "views/subscription.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <utility>

#include "events/bus.hpp"
#include "logging/log.hpp"

namespace tarvox {
namespace {
constexpr auto kTarget = "tarvox_tabs::gui";
}

ui::Stream<BusItem> bus_event_channel(const asio::any_io_executor& executor) {
  // The channel holds at most 100 items.
  auto [sender, stream] = ui::make_channel<BusItem>(kBusChannelCapacity);
  // The body runs detached on `executor`, so it outlives this call and feeds the returned stream
  // on its own.
  asio::co_spawn(executor, bus_event_stream(std::move(sender)), asio::detached);
  return std::move(stream);
}

asio::awaitable<void> bus_event_stream(ui::Sender<BusItem> sender, const WindowBusSlot& slot) {
  // The slot keeps the bus for the process's life, so no share is taken here.
  WindowEventBus* bus = slot.get();
  if (!bus) {
    TT_ERROR(kTarget, "❌ WINDOW_BUS not initialized");
    co_return;
  }
  // The bus is subscribed to once. On failure, one error item is sent and the body ends.
  auto subscribed = bus->subscribe();
  if (!subscribed) {
    const std::string text = subscribed.error().display();
    TT_ERROR(kTarget, "❌ Failed to subscribe to window events: {}", text);
    co_await sender.send(BusItem{fmt::format("Subscription failed: {}", text)});  // dropped when undeliverable
    co_return;
  }
  BusReceiver receiver = std::move(*subscribed);
  for (;;) {
    BusReceiver::Item item = co_await receiver.recv();
    if (auto* event = std::get_if<WindowEvent>(&item)) {
      TT_DEBUG(kTarget, "Received window event: {}", debug_text(*event));
      co_await sender.send(BusItem{std::move(*event)});  // dropped when undeliverable
    } else if (auto* lag = std::get_if<BusReceiver::Lagged>(&item)) {
      // Missed events are not recovered; the loop keeps reading whatever comes next.
      TT_WARN(kTarget, "Subscription lagged by {} events, continuing", lag->missed);
    } else {
      // Any item that is neither an event nor a lag report means the bus channel closed.
      TT_ERROR(kTarget, "Window event channel closed");
      co_return;  // the stream ends quietly once what was sent is taken
    }
  }
}

Message map_bus_item(BusItem item) {
  if (auto* event = std::get_if<WindowEvent>(&item)) return msg::BusEvent{std::move(*event)};
  // A BusItem that is not an event holds the error text, so std::get cannot fail here.
  return msg::BusError{std::move(std::get<std::string>(item))};
}

Message map_window_event(ui::WindowId, const ui::window::Event& event) {
  if (auto* moved = std::get_if<ui::window::Moved>(&event))
    return msg::WindowMoved{moved->position.x, moved->position.y};
  // Every other window event becomes TaskDone, which update ignores.
  return msg::TaskDone{};
}

ui::Subscription<Message> subscription(bool open) {
  auto bus = ui::Subscription<Message>::run<BusItem>(&bus_event_channel, &map_bus_item);
  // Window events are subscribed to only while the panel is open, so moves reach the draft only
  // then.
  if (!open) return bus;
  std::vector<ui::Subscription<Message>> both;
  both.push_back(std::move(bus));
  // The bus subscription is always first and is kept in both cases.
  both.push_back(ui::Subscription<Message>::window_events(&map_window_event));
  return ui::Subscription<Message>::batch(std::move(both));
}

}  // namespace tarvox
