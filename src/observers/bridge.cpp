// bridge.cpp: the observer manager, the bridge's start and stop, the callback
// on the observer thread and the forwarding task.
#include "observers/bridge.hpp"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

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
          return events::WindowDetected{TabInstance{e.window_id, e.title, false, parse_character_name(e.title)},
                                        e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowDestroyed>) {
          return events::WindowClosed{e.window_id, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowActivated>) {
          return events::FocusChanged{e.previous_window_id, e.window_id, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowTitleChanged>) {
          return events::TitleChanged{e.window_id, e.old_title, e.new_title, e.timestamp};
        } else if constexpr (std::is_same_v<E, observer::WindowDeactivated>) {
          TT_DEBUG(kBridge, "WindowDeactivated event not forwarded");
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, observer::WindowMinimized>) {
          TT_DEBUG(kBridge, "WindowMinimized event not forwarded");
          return std::nullopt;
        } else {
          static_assert(std::is_same_v<E, observer::WindowRestored>);
          TT_DEBUG(kBridge, "WindowRestored event not forwarded");
          return std::nullopt;
        }
      },
      event);
}

// Each bus operation stamps its own event; the converted timestamps are only logged.
void forward(WindowEventBus& bus, WindowEvent event) {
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

AppError system_error(std::string_view what, const ObserverError& error) {
  return AppError::system(fmt::format("{}: {}", what, error.display()));
}

}  // namespace

// ---- ObserverManager

std::expected<ObserverManager, ObserverError> ObserverManager::create(std::unique_ptr<PlatformObserver> observer) {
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
  is_active_->store(true);
  {
    std::lock_guard guard(manager_mutex_);
    if (auto ready = manager_.initialize(); !ready)
      return std::unexpected(system_error("Failed to initialize observer", ready.error()));
  }

  auto [tx, rx] = runtime::bounded_channel<ObserverEvent>(kChannelCapacity);
  {
    std::lock_guard guard(event_tx_mutex_);
    event_tx_ = tx;
  }
  asio::co_spawn(executor, run_bridge_actor(std::move(rx), bus_, is_active_), asio::detached);

  auto callback = bridge_callback(is_active_, std::move(tx));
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
  is_active_->store(false);
  {
    std::lock_guard guard(event_tx_mutex_);
    event_tx_.reset();
  }
  {
    std::lock_guard guard(manager_mutex_);
    if (auto stopped = manager_.stop(); !stopped)
      return std::unexpected(system_error("Failed to stop observing", stopped.error()));
    if (auto cleaned = manager_.cleanup(); !cleaned)
      return std::unexpected(system_error("Failed to cleanup observer", cleaned.error()));
  }
  TT_INFO(kBridge, "Observer Event Bridge stopped");
  return {};
}

// ---- the callback and the task

ObserverCallback bridge_callback(std::shared_ptr<std::atomic<bool>> is_active, runtime::Sender<ObserverEvent> tx) {
  return [is_active = std::move(is_active), tx = std::move(tx)](ObserverEvent event) mutable {
    if (!is_active->load()) return;
    if (auto offered = tx.try_send(std::move(event)); !offered)
      TT_DEBUG(kBridge, "Bridge channel full or closed, dropping event: {}",
               runtime::try_send_error_text(offered.error()));
  };
}

asio::awaitable<void> run_bridge_actor(runtime::Receiver<ObserverEvent> rx, std::shared_ptr<WindowEventBus> bus,
                                       std::shared_ptr<std::atomic<bool>> is_active) {
  TT_INFO(kBridge, "Bridge actor started");
  for (;;) {
    auto event = co_await rx.recv();
    if (!event) break;
    if (!is_active->load()) {
      TT_DEBUG(kBridge, "Bridge inactive, discarding queued event: {}", debug_text(*event));
      continue;
    }
    TT_DEBUG(kBridge, "Actor processing event: {}", debug_text(*event));
    auto converted = convert(*event);
    if (!converted) continue;
    TT_DEBUG(kBridge, "Actor forwarding converted event: {}", debug_text(*converted));
    forward(*bus, std::move(*converted));
  }
  TT_INFO(kBridge, "Bridge actor stopped");
}

}  // namespace tarvox
