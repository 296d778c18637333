// bridge.cpp: the observer manager, the bridge's start and stop, the callback
// on the observer thread and the forwarding task.
#include "observers/bridge.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <utility>

#include "logging/log.hpp"
#include "observers/linux.hpp"
#include "observers/utils.hpp"

namespace tarvox {

namespace {
constexpr auto kBridge = "tarvox_tabs::observer::bridge";

// The bus event for an observer event, or nothing for those not forwarded.
std::optional<WindowEvent> convert(const ObserverEvent& event) {
  TT_DEBUG(kBridge, "Converting observer event: {}", debug_text(event));
  return std::visit(
      [](const auto& e) -> std::optional<WindowEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, observer::WindowCreated>) {
          // The instance starts with false as its third field, and its character name is parsed
          // from the title at creation time.
          return events::WindowDetected{TabInstance{e.window_id, e.title, false, parse_character_name(e.title)},
                                        e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowDestroyed>) {
          return events::WindowClosed{e.window_id, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowActivated>) {
          return events::FocusChanged{e.previous_window_id, e.window_id, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowTitleChanged>) {
          return events::TitleChanged{e.window_id, e.old_title, e.new_title, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowDeactivated>) {
          // Deactivation, minimising and restoring stop here; the bus learns focus moves only from
          // WindowActivated, which carries the previous window.
          TT_DEBUG(kBridge, "WindowDeactivated event not forwarded");
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, observer::WindowMinimized>) {
          TT_DEBUG(kBridge, "WindowMinimized event not forwarded");
          return std::nullopt;
        } else {
          // Any further ObserverEvent alternative fails to compile here until it gets its own
          // branch.
          static_assert(std::is_same_v<E, observer::WindowRestored>);
          TT_DEBUG(kBridge, "WindowRestored event not forwarded");
          return std::nullopt;
        }
      },
      event);
}

// Each bus operation stamps its own event; the converted timestamps are only logged.
void forward(WindowEventBus& bus, WindowEvent event) {
  // Failures are logged rather than returned, so one rejected bus operation does not end the
  // actor's loop.
  std::visit(
      [&bus](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, events::WindowDetected>) {
          TT_DEBUG(kBridge, "Forwarding WindowDetected for: {} (ID: {})", "<redacted>", e.instance.id);
          if (auto r = bus.store_window(std::move(e.instance)); !r)
            TT_ERROR(kBridge, "Failed to report detected window: {}", r.error().display());
        } else if constexpr (std::is_same_v<E, events::WindowClosed>) {
          if (auto r = bus.window_closed(e.window_id); !r)
            TT_ERROR(kBridge, "Failed to report window closed: {}", r.error().display());
        } else if constexpr (std::is_same_v<E, events::FocusChanged>) {
          if (auto r = bus.focus_changed(e.previous_id, e.current_id); !r)
            TT_ERROR(kBridge, "Failed to report focus change: {}", r.error().display());
        } else if constexpr (std::is_same_v<E, events::TitleChanged>) {
          if (auto r = bus.title_changed(e.window_id, std::move(e.old_title), std::move(e.new_title)); !r)
            TT_ERROR(kBridge, "Failed to report title change: {}", r.error().display());
        }
      },
      event);
}

// Wraps an observer error as a System AppError, e.g. "Failed to start observing: " followed by the
// observer error's display text.
AppError system_error(std::string_view what, const ObserverError& error) {
  return AppError::system(fmt::format("{}: {}", what, error.display()));
}

}  // namespace

// ---- ObserverManager

std::expected<ObserverManager, ObserverError> ObserverManager::create(std::unique_ptr<PlatformObserver> observer) {
  // The observer is initialised before it is wrapped; on failure the unique_ptr destroys it with
  // this frame.
  if (auto ready = observer->initialize(); !ready) return std::unexpected(ready.error());
  return ObserverManager(std::move(observer));
}

std::expected<ObserverManager, ObserverError> ObserverManager::create() {
  return create(std::make_unique<LinuxObserver>());
}

std::expected<void, ObserverError> ObserverManager::initialize() { return observer_->initialize(); }

void ObserverManager::register_callback(ObserverCallback callback) {
  pending_callbacks_.push_back(std::move(callback));
}

// Callbacks are handed over in registration order; the vector is cleared afterwards so a later
// start does not register the moved-from callbacks again.
std::expected<void, ObserverError> ObserverManager::start() {
  for (auto& callback : pending_callbacks_) observer_->register_callback(std::move(callback));
  pending_callbacks_.clear();
  return observer_->start_observing();
}

std::expected<void, ObserverError> ObserverManager::stop() { return observer_->stop_observing(); }

std::expected<void, ObserverError> ObserverManager::cleanup() { return observer_->cleanup(); }

// ---- ObserverBridge

std::expected<std::unique_ptr<ObserverBridge>, AppError> ObserverBridge::create(std::shared_ptr<WindowEventBus> bus) {
  return create(std::move(bus), std::make_unique<LinuxObserver>());
}

std::expected<std::unique_ptr<ObserverBridge>, AppError> ObserverBridge::create(
    std::shared_ptr<WindowEventBus> bus, std::unique_ptr<PlatformObserver> observer) {
  auto manager = ObserverManager::create(std::move(observer));
  if (!manager) return std::unexpected(system_error("Failed to create observer manager", manager.error()));
  return std::make_unique<ObserverBridge>(std::move(bus), std::move(*manager));
}

ObserverBridge::ObserverBridge(std::shared_ptr<WindowEventBus> bus, ObserverManager manager)
    : bus_(std::move(bus)), manager_(std::move(manager)), is_active_(std::make_shared<std::atomic<bool>>(false)) {}

std::expected<void, AppError> ObserverBridge::start(const asio::any_io_executor& executor) {
  TT_INFO(kBridge, "Starting Observer Event Bridge");
  // Set before the observer starts, so the callback offers from its first event on.
  is_active_->store(true);
  {
    std::lock_guard guard(manager_mutex_);
    if (auto ready = manager_.initialize(); !ready)
      return std::unexpected(system_error("Failed to initialize observer", ready.error()));
  }

  // Each start makes a fresh channel; event_tx_ keeps one sending end and the callback the other,
  // so the actor's recv ends only once both are gone.
  auto [tx, rx] = runtime::make_bounded_channel<ObserverEvent>(kChannelCapacity);
  {
    std::lock_guard guard(event_tx_mutex_);
    event_tx_ = tx;
  }
  // Shared by the callback on the observer thread and the actor on the executor; its own mutex
  // orders their access.
  auto reported = std::make_shared<ReportedWindows>();
  // Spawned before the observer starts, so a receiver is already taking events when the first one
  // is offered.
  asio::co_spawn(executor, run_bridge_actor(std::move(rx), bus_, is_active_, reported), asio::detached);

  auto callback = bridge_callback(is_active_, std::move(tx), std::move(reported));
  {
    std::lock_guard guard(manager_mutex_);
    manager_.register_callback(std::move(callback));
    if (auto started = manager_.start(); !started)
      return std::unexpected(system_error("Failed to start observing", started.error()));
  }
  TT_INFO(kBridge, "Observer Event Bridge started successfully");
  return {};
}

std::expected<void, AppError> ObserverBridge::stop() {
  TT_INFO(kBridge, "Stopping Observer Event Bridge");
  // Cleared first: the callback then drops new events and the actor discards queued ones while the
  // observer is still being stopped.
  is_active_->store(false);
  {
    std::lock_guard guard(event_tx_mutex_);
    // Releases only the bridge's sender; the actor ends once the callback's copy is destroyed as
    // well.
    event_tx_.reset();
  }
  {
    std::lock_guard guard(manager_mutex_);
    // A failed stop returns at once, so cleanup is not attempted.
    if (auto stopped = manager_.stop(); !stopped)
      return std::unexpected(system_error("Failed to stop observing", stopped.error()));
    if (auto cleaned = manager_.cleanup(); !cleaned)
      return std::unexpected(system_error("Failed to cleanup observer", cleaned.error()));
  }
  TT_INFO(kBridge, "Observer Event Bridge stopped");
  return {};
}

// ---- what was reported

std::expected<void, runtime::TrySendError<ObserverEvent>> ReportedWindows::offer(
    const runtime::BoundedSender<ObserverEvent>& tx, ObserverEvent event) {
  // Bookkeeping and try_send share one lock, so catch_up's emptiness check cannot fall between
  // recording an event and queueing it.
  std::lock_guard guard(mutex_);
  // Every alternative carries window_id, so this visit reads the id whatever the event is.
  const std::uint32_t id = std::visit([](const auto& e) { return e.window_id; }, event);
  const bool closed = std::holds_alternative<observer::WindowDestroyed>(event);
  const bool activated = std::holds_alternative<observer::WindowActivated>(event);
  if (const auto* created = std::get_if<observer::WindowCreated>(&event)) {
    titles_.insert_or_assign(id, created->title);
  } else if (closed) {
    titles_.erase(id);
    // Closing the active window forgets it, so a later catch-up reports no activation for a window
    // that is gone.
    if (active_ == id) active_.reset();
  } else if (activated) {
    active_ = id;
  }
  auto offered = tx.try_send(std::move(event));
  // Only Full counts as a drop; a Closed channel has no receiver left to catch up, so that error
  // is just returned.
  if (!offered && offered.error().failure == runtime::SendFailure::Full) {
    ++dropped_;
    if (closed) lost_closes_.insert(id);
    if (activated) lost_activation_ = true;
  }
  return offered;
}

std::optional<ReportedWindows::CatchUp> ReportedWindows::catch_up(const std::function<bool()>& drained) {
  std::lock_guard guard(mutex_);
  // Nothing is built unless something was dropped and the channel is empty now; catch_up is only
  // tried before recv, so replays never jump ahead of queued events.
  if (dropped_ == 0 || !drained()) return std::nullopt;
  CatchUp out;
  out.dropped = std::exchange(dropped_, 0);
  const std::uint64_t timestamp = now_millis();
  // Every known window is replayed as created, stamped with the current time rather than its
  // original timestamp.
  for (const auto& [id, title] : titles_) out.events.emplace_back(observer::WindowCreated{id, title, id, timestamp});
  for (const std::uint32_t id : lost_closes_) {
    // A lost close is replayed only if the id is not known again; e.g. close of 7 dropped, then 7
    // created: titles_ holds 7, so no destroy is sent.
    if (!titles_.contains(id)) out.events.emplace_back(observer::WindowDestroyed{id, timestamp});
  }
  lost_closes_.clear();
  // active_ may be empty when the active window was closed since, so activated can stay unset even
  // though an activation was lost.
  if (std::exchange(lost_activation_, false)) out.activated = active_;
  return out;
}

// ---- the callback and the task

ObserverCallback bridge_callback(std::shared_ptr<std::atomic<bool>> is_active, runtime::BoundedSender<ObserverEvent> tx,
                                 std::shared_ptr<ReportedWindows> reported) {
  return [is_active = std::move(is_active), tx = std::move(tx),
          reported = std::move(reported)](ObserverEvent event) mutable {
    // Checked before offer, so nothing is recorded in reported while the bridge is inactive.
    if (!is_active->load()) return;
    if (auto offered = reported->offer(tx, std::move(event)); !offered)
      TT_DEBUG(kBridge, "Bridge channel full or closed, dropping event: {}", offered.error().text());
  };
}

namespace {

void process(WindowEventBus& bus, const ObserverEvent& event) {
  TT_DEBUG(kBridge, "Actor processing event: {}", debug_text(event));
  // Unforwarded event types convert to nothing and end here.
  auto converted = convert(event);
  if (!converted) return;
  TT_DEBUG(kBridge, "Actor forwarding converted event: {}", debug_text(*converted));
  forward(bus, std::move(*converted));
}

// Brings the bus up to what the observer reported after the channel dropped
// some of it: every window the observer knows, the closes and the
// activation that were lost.
void catch_up(WindowEventBus& bus, ReportedWindows::CatchUp missed) {
  TT_WARN(kBridge, "Bridge channel dropped {} events; reporting every known window again", missed.dropped);
  for (const auto& event : missed.events) process(bus, event);
  // With no lost activation the replayed events are all; focus on the bus stays as it was.
  if (!missed.activated) return;
  std::optional<std::uint32_t> previous;
  // previous is the last window the bus marks active other than the new one; e.g. 3 active, 5
  // activated gives WindowActivated for 5 with 3 as the window it left.
  for (const auto& window : bus.get_all_windows()) {
    if (window.active && window.id != *missed.activated) previous = window.id;
  }
  process(bus, observer::WindowActivated{*missed.activated, previous, now_millis()});
}

}  // namespace

asio::awaitable<void> run_bridge_actor(runtime::BoundedReceiver<ObserverEvent> rx, std::shared_ptr<WindowEventBus> bus,
                                       std::shared_ptr<std::atomic<bool>> is_active,
                                       std::shared_ptr<ReportedWindows> reported) {
  TT_INFO(kBridge, "Bridge actor started");
  for (;;) {
    if (is_active->load()) {
      // Tried at the top of every pass, before waiting, so the bus is made whole as soon as the
      // channel has emptied.
      if (auto missed = reported->catch_up([&rx] { return rx.empty(); })) catch_up(*bus, std::move(*missed));
    }
    auto event = co_await rx.recv();
    // recv gives nothing once every sender is gone and the queue is empty, which ends the task.
    if (!event) break;
    if (!is_active->load()) {
      TT_DEBUG(kBridge, "Bridge inactive, discarding queued event: {}", debug_text(*event));
      // Keeps receiving while inactive, so the queue empties and recv reaches its end once the
      // senders are gone.
      continue;
    }
    process(*bus, *event);
  }
  TT_INFO(kBridge, "Bridge actor stopped");
}

}  // namespace tarvox
