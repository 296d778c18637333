// window_bus.hpp: the process-wide slot that hands the one window event bus
// to the GUI's bus subscription. Set once, never cleared.
#pragma once

#include <memory>

#include "events/bus.hpp"
#include "platform/runtime/set_once.hpp"

namespace tarvox {

class WindowBusSlot {
 public:
  // Stores `bus` when the slot is empty; otherwise `bus` is released at once.
  // True when this call filled the slot.
  bool set(std::shared_ptr<WindowEventBus> bus);
  // The stored bus, or null while unset. The slot keeps its reference as long
  // as it lives, so the pointer stays valid once it is set.
  WindowEventBus* get() const;

 private:
  // A slot of a test's own releases its bus with it: the bus closes when its
  // last reference goes.
  runtime::SetOnce<std::shared_ptr<WindowEventBus>, runtime::Keep::WithSlot> bus_;
};

// Filled by the GUI's boot, read by its bus subscription.
extern WindowBusSlot WINDOW_BUS;

}  // namespace tarvox
