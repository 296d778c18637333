// window_bus.cpp: the set-once slot of the window event bus.
#include "app/window_bus.hpp"

namespace tarvox {

WindowBusSlot WINDOW_BUS;

bool WindowBusSlot::set(std::shared_ptr<WindowEventBus> bus) {
  return bus_.emplace(std::move(bus)).second;  // a loser's `bus` is dropped on return
}

WindowEventBus* WindowBusSlot::get() const {
  const auto* bus = bus_.get();
  return bus ? bus->get() : nullptr;
}

}  // namespace tarvox
