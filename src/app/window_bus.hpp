// window_bus.hpp: the process-wide slot that hands the one window event bus
// to the GUI's bus subscription. Set once, never cleared.
#pragma once

#include <memory>
#include <mutex>

#include "events/bus.hpp"

namespace tarvox {

class WindowBusSlot {
 public:
  // Stores `bus` when the slot is empty; otherwise `bus` is released at once.
  // True when this call filled the slot.
  bool set(std::shared_ptr<WindowEventBus> bus);
  // The stored bus, or null while unset. The slot keeps its reference for
  // good, so the pointer stays valid once it is set.
  WindowEventBus* get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<WindowEventBus> bus_;
};

// Filled by the GUI's boot, read by its bus subscription.
extern WindowBusSlot WINDOW_BUS;

}  // namespace tarvox
