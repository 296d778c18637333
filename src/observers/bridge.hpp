// bridge.hpp: carries what the window observer notices onto the bus. The
// observer's thread offers each event to a bounded channel without waiting;
// one task on the runtime turns them into bus operations, one at a time.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_error.hpp"
#include "events/bus.hpp"
#include "observers/observer.hpp"
#include "platform/runtime/bounded_channel.hpp"
#include "platform/runtime/channel_error.hpp"

namespace tarvox {

// Owns the platform observer and the callbacks not yet handed to it.
class ObserverManager {
 public:
  // Initialises the observer; its error when that fails.
  static std::expected<ObserverManager, ObserverError> create(std::unique_ptr<PlatformObserver> observer);
  // The same with the Linux observer.
  static std::expected<ObserverManager, ObserverError> create();

  std::expected<void, ObserverError> initialize();
  void register_callback(ObserverCallback callback);
  // Hands the pending callbacks to the observer, then starts it.
  std::expected<void, ObserverError> start();
  std::expected<void, ObserverError> stop();
  std::expected<void, ObserverError> cleanup();

 private:
  explicit ObserverManager(std::unique_ptr<PlatformObserver> observer) : observer_(std::move(observer)) {}

  std::vector<ObserverCallback> pending_callbacks_;
  std::unique_ptr<PlatformObserver> observer_;
};

class ObserverBridge {
 public:
  static constexpr std::size_t kChannelCapacity = 512;

  // A stopped bridge over the Linux observer; System "Failed to create
  // observer manager: {}" when the observer cannot be initialised.
  static std::expected<std::unique_ptr<ObserverBridge>, AppError> create(std::shared_ptr<WindowEventBus> bus);
  // The same over a given observer.
  static std::expected<std::unique_ptr<ObserverBridge>, AppError> create(std::shared_ptr<WindowEventBus> bus,
                                                                         std::unique_ptr<PlatformObserver> observer);

  ObserverBridge(std::shared_ptr<WindowEventBus> bus, ObserverManager manager);
  ObserverBridge(const ObserverBridge&) = delete;
  ObserverBridge& operator=(const ObserverBridge&) = delete;

  // Starts the forwarding task on `executor` and the observer. System
  // "Failed to initialize observer: {}" or "Failed to start observing: {}".
  std::expected<void, AppError> start(const asio::any_io_executor& executor);
  // Stops forwarding and asks the observer to stop; waits for neither.
  // System "Failed to stop observing: {}" or "Failed to cleanup observer: {}".
  std::expected<void, AppError> stop();

 private:
  std::shared_ptr<WindowEventBus> bus_;
  std::mutex manager_mutex_;
  ObserverManager manager_;
  std::shared_ptr<std::atomic<bool>> is_active_;
  std::mutex event_tx_mutex_;
  std::optional<runtime::BoundedSender<ObserverEvent>> event_tx_;
};

// What the observer has reported to the callback, whether it fitted the
// channel or not: the windows it knows and the last one it saw activated.
// After a drop the task makes the bus whole from it, once the channel is
// empty, so a burst larger than the channel loses nothing for good.
class ReportedWindows {
 public:
  // Offers `event` to the channel without waiting and takes it in, under
  // one lock; counts it as dropped when the channel was full.
  std::expected<void, runtime::TrySendError<ObserverEvent>> offer(const runtime::BoundedSender<ObserverEvent>& tx,
                                                                  ObserverEvent event);

  // What the bus missed: every window reported, as created (the bus keeps
  // the first record of a window, so those it has stay as they are), the
  // windows whose close was dropped, and the window whose activation was.
  struct CatchUp {
    std::size_t dropped = 0;
    std::vector<ObserverEvent> events;
    std::optional<std::uint32_t> activated;
  };
  // When events were dropped and `drained()` (asked under the same lock the
  // callback offers under) says nothing is queued now; resets the count.
  std::optional<CatchUp> catch_up(const std::function<bool()>& drained);

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::string> titles_;  // by window id
  std::optional<std::uint32_t> active_;
  std::size_t dropped_ = 0;
  std::set<std::uint32_t> lost_closes_;
  bool lost_activation_ = false;
};

// The callback registered with the observer: drops events while the bridge
// is inactive and offers the others to the channel without waiting, noting
// each in `reported`.
ObserverCallback bridge_callback(std::shared_ptr<std::atomic<bool>> is_active, runtime::BoundedSender<ObserverEvent> tx,
                                 std::shared_ptr<ReportedWindows> reported);

// Takes the channel's events in order and performs the matching bus
// operation for each; after a drop, once the channel is empty, brings the
// bus up to what was reported. Ends when every sending end is gone.
asio::awaitable<void> run_bridge_actor(runtime::BoundedReceiver<ObserverEvent> rx, std::shared_ptr<WindowEventBus> bus,
                                       std::shared_ptr<std::atomic<bool>> is_active,
                                       std::shared_ptr<ReportedWindows> reported);

}  // namespace tarvox
