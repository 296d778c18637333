// linux.hpp: the X11 window observer. A thread named "linux-observer" keeps a
// connection open, lists the game windows again whenever the root window's
// active window or client list changes, and reports what changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "events/window.hpp"
#include "observers/observer.hpp"

namespace tarvox {

// Windows by process id.
using WindowTable = std::map<std::uint32_t, TabInstance>;

// What the observer knows between listings: the windows of the last one, and
// the game window it last saw active while that window is still listed.
struct KnownWindows {
  WindowTable windows;
  std::optional<std::uint32_t> last_active;
  bool operator==(const KnownWindows&) const = default;
};

// What one listing gives against what was known: created events, then
// destroyed ones, then the activation; and what is known after it.
struct ListingChanges {
  std::vector<ObserverEvent> events;
  KnownWindows current;
};
// `active_window_changed`: the listing follows a change of the active window.
ListingChanges compare_listings(const KnownWindows& known, const std::vector<TabInstance>& listing,
                                std::uint64_t timestamp, bool active_window_changed = false);

namespace runtime {
class EventFd;
}

class LinuxObserver final : public PlatformObserver {
 public:
  LinuxObserver();
  // Leaves a running thread running (it holds its own references).
  ~LinuxObserver() override;
  LinuxObserver(const LinuxObserver&) = delete;
  LinuxObserver& operator=(const LinuxObserver&) = delete;

  std::expected<void, ObserverError> initialize() override;
  std::expected<void, ObserverError> start_observing() override;
  std::expected<void, ObserverError> stop_observing() override;
  bool is_observing() const override;
  void register_callback(ObserverCallback callback) override;
  std::expected<std::vector<TabInstance>, ObserverError> get_windows() override;
  std::expected<std::optional<TabInstance>, ObserverError> get_window(std::uint32_t window_id) override;
  std::expected<void, ObserverError> cleanup() override;

  struct Callbacks {
    std::mutex mutex;
    std::vector<ObserverCallback> list;
  };
  struct Windows {
    std::mutex mutex;
    WindowTable table;
  };

 private:
  std::shared_ptr<Callbacks> callbacks_;
  std::shared_ptr<Windows> windows_;
  std::shared_ptr<std::atomic<bool>> running_;
  std::optional<std::thread> thread_;
  // Ends the thread's wait at once when it is told to stop.
  std::shared_ptr<runtime::EventFd> wake_;
};

// Hands each callback its own copy of `event`, in registration order, with
// the list locked.
void notify_callbacks(LinuxObserver::Callbacks& callbacks, const ObserverEvent& event);

}  // namespace tarvox
