// subscription.hpp: the tab bar's live sources: the bus stream, fed through a
// bounded channel, and the GUI window's own events while the panel is open.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <variant>

#include "app/window_bus.hpp"
#include "events/window.hpp"
#include "platform/ui/subscription.hpp"
#include "views/messages.hpp"

namespace tarvox {

// One item of the bus stream: an event, or an error text for the GUI.
using BusItem = std::variant<WindowEvent, std::string>;

inline constexpr std::size_t kBusChannelCapacity = 100;

// Creates the channel (room for 100 items), starts bus_event_stream with its
// sending end on `executor` and returns the stream of what the body sends.
ui::Stream<BusItem> bus_event_channel(const asio::any_io_executor& executor);

// The stream body: subscribes once through `slot` and forwards every event;
// after a failure or a closed bus it stops for good.
asio::awaitable<void> bus_event_stream(ui::Sender<BusItem> sender, const WindowBusSlot& slot = WINDOW_BUS);

// BusEvent for an event, BusError for an error text.
Message map_bus_item(BusItem item);

// WindowMoved for a move of the window, TaskDone for every other window event.
Message map_window_event(ui::WindowId id, const ui::window::Event& event);

}  // namespace tarvox
