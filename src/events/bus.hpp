// bus.hpp: the window event bus: a named broadcast channel of WindowEvent
// plus the registry of game windows keyed by process id.
#pragma once

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "events/window.hpp"
#include "platform/runtime/rw_lock.hpp"

namespace tarvox {

namespace detail {
struct BroadcastState;
}

// One receiving end of the broadcast channel. Sees every event published
// after it was made; learns how many it missed when it falls behind.
class BusReceiver {
 public:
  struct Lagged {
    std::uint64_t missed = 0;
    bool operator==(const Lagged&) const = default;
  };
  struct Closed {
    bool operator==(const Closed&) const = default;
  };
  using Item = std::variant<WindowEvent, Lagged, Closed>;

  BusReceiver(BusReceiver&&) noexcept;
  BusReceiver& operator=(BusReceiver&&) noexcept;
  BusReceiver(const BusReceiver&) = delete;
  BusReceiver& operator=(const BusReceiver&) = delete;
  ~BusReceiver();

  // Waits (on the awaiting coroutine's executor, any io_context) for the next
  // item. One coroutine at a time per receiver.
  asio::awaitable<Item> recv();
  // The next item if one is waiting, else nothing.
  std::optional<Item> try_recv();

 private:
  friend class BroadcastBus;
  explicit BusReceiver(std::shared_ptr<detail::BroadcastState> state);
  std::shared_ptr<detail::BroadcastState> state_;
  std::uint64_t next_ = 0;  // sequence number of the next event to take
};

class BroadcastBus {
 public:
  BroadcastBus(std::string name, std::size_t capacity, std::size_t max_subscribers);
  ~BroadcastBus();  // closes the channel: receivers get Closed after the rest

  std::expected<void, EventBusError> publish(WindowEvent event);
  std::expected<BusReceiver, EventBusError> subscribe();
  std::size_t receiver_count() const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::shared_ptr<detail::BroadcastState> state_;
  std::size_t max_subscribers_;
};

// The current game windows by process id; iteration order is unspecified.
// `sequence` counts the changes, under the lock.
struct WindowRegistry {
  runtime::RwLock lock;
  std::unordered_map<std::uint32_t, TabInstance> windows;
  std::uint64_t sequence = 0;
};

// Shared by reference counting; every operation is safe from any thread.
// The window operations update the registry first, then publish.
class WindowEventBus {
 public:
  static std::shared_ptr<WindowEventBus> create(std::string name = "window_system", std::size_t capacity = 1024,
                                                std::size_t max_subscribers = 30);
  WindowEventBus(std::string name, std::size_t capacity, std::size_t max_subscribers);
  ~WindowEventBus();

  std::expected<void, EventBusError> publish(WindowEvent event);
  std::expected<BusReceiver, EventBusError> subscribe();

  std::expected<void, EventBusError> store_window(TabInstance instance);
  std::expected<void, EventBusError> window_closed(std::uint32_t window_id);
  std::expected<void, EventBusError> focus_changed(std::optional<std::uint32_t> previous_id, std::uint32_t current_id);
  std::expected<void, EventBusError> title_changed(std::uint32_t window_id, std::string old_title,
                                                   std::string new_title);

  // Copies of every registered window, waiting for the read lock.
  std::vector<TabInstance> get_all_windows();
  // The same, with the registry's change number at the copy. Each event of
  // a change carries the number after it, so an event numbered above the
  // copy's is a change the copy does not hold.
  struct NumberedWindows {
    std::vector<TabInstance> windows;
    std::uint64_t sequence = 0;
  };
  NumberedWindows get_all_windows_numbered();
  // The same without waiting: empty while a writer holds or waits for the lock.
  std::vector<TabInstance> snapshot_windows();

  BroadcastBus& broadcast() { return broadcast_; }

 private:
  friend struct WindowEventBusTestPeer;  // lets tests hold the registry lock

  BroadcastBus broadcast_;
  std::shared_ptr<WindowRegistry> registry_;
};

}  // namespace tarvox
