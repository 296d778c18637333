// bus.cpp: the broadcast ring (sequence numbers under a mutex, lag reports,
// close on release) and the registry operations of the window event bus.
#include "events/bus.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "logging/log.hpp"
#include "observers/utils.hpp"
#include "platform/runtime/async_condition.hpp"
#include "platform/text/debug_text.hpp"

namespace tarvox {

namespace {
constexpr auto kEvents = "tarvox_tabs::events";
constexpr auto kEventBus = "tarvox_tabs::event_bus";
constexpr auto kWindow = "tarvox_tabs::events::window";
constexpr auto kObserver = "tarvox_tabs::observer";
}  // namespace

namespace detail {

// Event number s sits in slot s % capacity until event s + capacity
// overwrites it. Receivers keep the number of the next event they take.
struct BroadcastState {
  explicit BroadcastState(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

  std::uint64_t oldest() const {  // under mutex
    return head > ring.size() ? head - ring.size() : 0;
  }

  // False when no receiver exists: nobody could ever take the event.
  bool send(WindowEvent event) {
    {
      std::lock_guard guard(mutex);
      if (receivers == 0) return false;
      auto& slot = ring[head % ring.size()];
      slot.event = std::move(event);
      slot.unread = receivers;
      ++head;
    }
    changed.notify_all();
    return true;
  }

  void close() {
    {
      std::lock_guard guard(mutex);
      closed = true;
    }
    changed.notify_all();
  }

  std::optional<BusReceiver::Item> take(std::uint64_t& next) {
    std::lock_guard guard(mutex);
    if (auto first = oldest(); next < first) {
      BusReceiver::Lagged lag{first - next};
      next = first;
      return lag;
    }
    if (next < head) {
      auto& slot = ring[next++ % ring.size()];
      if (slot.unread > 1) {
        --slot.unread;
        return *slot.event;
      }
      return release(slot);
    }
    if (closed) return BusReceiver::Closed{};
    return std::nullopt;
  }

  bool has_item(std::uint64_t next) {
    std::lock_guard guard(mutex);
    return next < head || closed;
  }

  // A receiver that goes away has read nothing more.
  void forget(std::uint64_t next) {
    std::lock_guard guard(mutex);
    --receivers;
    for (auto s = std::max(next, oldest()); s < head; ++s) {
      auto& slot = ring[s % ring.size()];
      if (slot.unread > 0 && --slot.unread == 0) slot.event.reset();
    }
  }

  // An event stays in its slot only while a receiver has yet to take it: a
  // huge title must not live on in the ring after everyone has seen it.
  struct Slot {
    std::optional<WindowEvent> event;
    std::size_t unread = 0;  // receivers that have yet to take it
  };

  static WindowEvent release(Slot& slot) {  // under mutex
    WindowEvent event = std::move(*slot.event);
    slot.event.reset();
    slot.unread = 0;
    return event;
  }

  std::mutex mutex;
  std::vector<Slot> ring;
  std::uint64_t head = 0;  // number of the next event to be published
  std::size_t receivers = 0;
  bool closed = false;
  runtime::AsyncCondition changed;
};

}  // namespace detail

// ---- BusReceiver

BusReceiver::BusReceiver(std::shared_ptr<detail::BroadcastState> state) : state_(std::move(state)) {
  std::lock_guard guard(state_->mutex);
  ++state_->receivers;
  next_ = state_->head;
}

BusReceiver::BusReceiver(BusReceiver&& other) noexcept : state_(std::move(other.state_)), next_(other.next_) {}

BusReceiver& BusReceiver::operator=(BusReceiver&& other) noexcept {
  if (this != &other) {
    BusReceiver gone(std::move(*this));
    state_ = std::move(other.state_);
    next_ = other.next_;
  }
  return *this;
}

BusReceiver::~BusReceiver() {
  if (state_) state_->forget(next_);
}

std::optional<BusReceiver::Item> BusReceiver::try_recv() {
  if (!state_) return Closed{};
  return state_->take(next_);
}

asio::awaitable<BusReceiver::Item> BusReceiver::recv() {
  if (!state_) co_return Closed{};
  for (;;) {
    if (auto item = state_->take(next_)) co_return std::move(*item);
    // Named: g++ 12 destroys a temporary inside a co_await expression twice.
    std::function<bool()> ready = [state = state_.get(), next = next_] { return state->has_item(next); };
    co_await state_->changed.wait(std::move(ready));
  }
}

// ---- BroadcastBus

BroadcastBus::BroadcastBus(std::string name, std::size_t capacity, std::size_t max_subscribers)
    : name_(std::move(name)),
      state_(std::make_shared<detail::BroadcastState>(capacity)),
      max_subscribers_(max_subscribers) {}

BroadcastBus::~BroadcastBus() { state_->close(); }

std::size_t BroadcastBus::receiver_count() const {
  std::lock_guard guard(state_->mutex);
  return state_->receivers;
}

std::expected<void, EventBusError> BroadcastBus::publish(WindowEvent event) {
  TT_TRACE(kEvents, "Publishing event to bus '{}': {}", name_, debug_text(event));
  if (receiver_count() == 0) {
    TT_TRACE(kEvents, "Dropping event on bus '{}' (no subscribers yet): {}", name_, debug_text(event));
    return {};
  }
  // The last receiver may have gone since the count was read.
  if (!state_->send(std::move(event))) {
    TT_ERROR(kEvents, "Failed to publish event to bus '{}': {}", name_, "channel closed");
    return std::unexpected(EventBusError::channel_send("channel closed"));
  }
  TT_TRACE(kEvents, "Event published successfully to bus '{}'", name_);
  return {};
}

std::expected<BusReceiver, EventBusError> BroadcastBus::subscribe() {
  if (receiver_count() >= max_subscribers_) {
    TT_WARN(kEvents, "Subscriber limit exceeded for bus '{}': {}/{}", name_, receiver_count(), max_subscribers_);
    return std::unexpected(EventBusError::subscriber_limit_exceeded());
  }
  BusReceiver receiver(state_);
  TT_DEBUG(kEvents, "New subscriber added to bus '{}'. Total subscribers: {}", name_, receiver_count());
  return receiver;
}

// ---- WindowEventBus

std::shared_ptr<WindowEventBus> WindowEventBus::create(std::string name, std::size_t capacity,
                                                       std::size_t max_subscribers) {
  return std::make_shared<WindowEventBus>(std::move(name), capacity, max_subscribers);
}

WindowEventBus::WindowEventBus(std::string name, std::size_t capacity, std::size_t max_subscribers)
    : broadcast_(std::move(name), capacity, max_subscribers), registry_(std::make_shared<WindowRegistry>()) {}

WindowEventBus::~WindowEventBus() = default;

std::expected<void, EventBusError> WindowEventBus::publish(WindowEvent event) {
  return broadcast_.publish(std::move(event));
}

std::expected<BusReceiver, EventBusError> WindowEventBus::subscribe() { return broadcast_.subscribe(); }

std::expected<void, EventBusError> WindowEventBus::store_window(TabInstance instance) {
  const auto id = instance.id;
  std::uint64_t timestamp = 0, sequence = 0;
  {
    std::unique_lock guard(registry_->lock);
    auto& windows = registry_->windows;
    if (windows.contains(id)) return {};  // the first record of a window wins
    windows.emplace(id, instance);
    sequence = ++registry_->sequence;
    timestamp = now_nanos();
    TT_INFO(kEventBus, "Stored window in bus: ID {} - Total: {}", id, windows.size());
  }
  auto published = publish(events::WindowDetected{std::move(instance), timestamp, sequence});
  if (published) TT_DEBUG(kWindow, "New window detected: ID {}", id);
  return published;
}

std::expected<void, EventBusError> WindowEventBus::window_closed(std::uint32_t window_id) {
  std::uint64_t timestamp = 0, sequence = 0;
  {
    std::unique_lock guard(registry_->lock);
    auto& windows = registry_->windows;
    windows.erase(window_id);
    sequence = ++registry_->sequence;
    timestamp = now_nanos();
    TT_INFO(kEventBus, "Removed from bus: ID {} - Total remaining: {}", window_id, windows.size());
  }
  auto published = publish(events::WindowClosed{window_id, timestamp, sequence});
  if (published) TT_DEBUG(kWindow, "Window closed: ID {}", window_id);
  return published;
}

std::expected<void, EventBusError> WindowEventBus::focus_changed(std::optional<std::uint32_t> previous_id,
                                                                 std::uint32_t current_id) {
  std::uint64_t timestamp = 0, sequence = 0;
  {
    std::unique_lock guard(registry_->lock);
    // One window has the focus: every other flag goes, not only the previous
    // one's. A switch reported by us and one the observer saw can cross, and
    // a flag left behind would show two active tabs until the next change.
    for (auto& [id, window] : registry_->windows) window.active = id == current_id;
    sequence = ++registry_->sequence;
    timestamp = now_nanos();
  }
  auto published = publish(events::FocusChanged{previous_id, current_id, timestamp, sequence});
  if (published) TT_DEBUG(kWindow, "Focus changed: {} -> {}", debug_option(previous_id), current_id);
  return published;
}

std::expected<void, EventBusError> WindowEventBus::title_changed(std::uint32_t window_id, std::string old_title,
                                                                 std::string new_title) {
  auto name = parse_character_name(new_title);
  bool registered = false;
  std::uint64_t timestamp = 0, sequence = 0;
  {
    std::unique_lock guard(registry_->lock);
    auto& windows = registry_->windows;
    if (auto it = windows.find(window_id); it != windows.end()) {
      registered = true;
      it->second.title = new_title;
      it->second.char_name = name;
    }
    sequence = ++registry_->sequence;
    timestamp = now_nanos();
  }
  if (registered)
    return publish(events::TitleChanged{window_id, std::move(old_title), std::move(new_title), timestamp, sequence});
  if (!name) return {};
  TT_DEBUG(kObserver, "TitleChanged for unknown window {} reveals character title '{}' — synthesizing WindowDetected",
           window_id, new_title);
  return store_window(TabInstance{window_id, std::move(new_title), false, std::move(name)});
}

std::vector<TabInstance> WindowEventBus::get_all_windows() { return get_all_windows_numbered().windows; }

WindowEventBus::NumberedWindows WindowEventBus::get_all_windows_numbered() {
  std::shared_lock guard(registry_->lock);
  NumberedWindows out;
  out.windows.reserve(registry_->windows.size());
  for (const auto& [id, instance] : registry_->windows) out.windows.push_back(instance);
  out.sequence = registry_->sequence;
  return out;
}

std::vector<TabInstance> WindowEventBus::snapshot_windows() {
  std::shared_lock guard(registry_->lock, std::try_to_lock);
  if (!guard.owns_lock()) return {};
  std::vector<TabInstance> list;
  list.reserve(registry_->windows.size());
  for (const auto& [id, instance] : registry_->windows) list.push_back(instance);
  return list;
}

}  // namespace tarvox
