// bus_peer.hpp: lets a test hold the window bus's registry lock.
#pragma once

#include "events/bus.hpp"

namespace tarvox {

// The bus names this struct its friend; one definition serves every test.
struct WindowEventBusTestPeer {
  static runtime::RwLock& lock(WindowEventBus& bus) { return bus.registry_->lock; }
};

}  // namespace tarvox
