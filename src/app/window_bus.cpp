// window_bus.cpp: the set-once slot of the window event bus.
#include "app/window_bus.hpp"

namespace tarvox {

WindowBusSlot WINDOW_BUS;

bool WindowBusSlot::set(std::shared_ptr<WindowEventBus> bus) {
  std::lock_guard lock(mutex_);
  if (bus_) return false;  // the first value stays; `bus` is dropped on return
  bus_ = std::move(bus);
  return true;
}

WindowEventBus* WindowBusSlot::get() const {
  std::lock_guard lock(mutex_);
  return bus_.get();
}

}  // namespace tarvox
