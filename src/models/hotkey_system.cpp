// hotkey_system.cpp: the action map, the context slot and HOTKEY_SYSTEM.
#include "models/hotkey_system.hpp"

namespace tarvox {

// constinit makes the slot constant-initialised, so code in other files can reach it before any
// dynamic initialiser runs.
constinit HotkeySystemSlot HOTKEY_SYSTEM;

// Gives back a copy, so nothing refers into the map once the shared lock is released.
std::optional<HotkeyAction> ActionMap::find(std::uint32_t id) const {
  std::shared_lock lock(mutex_);
  auto it = actions_.find(id);
  if (it == actions_.end()) return std::nullopt;
  return it->second;
}

void ActionMap::set(std::uint32_t id, HotkeyAction action) {
  std::unique_lock lock(mutex_);
  actions_[id] = action;
}

void ActionMap::clear() {
  std::unique_lock lock(mutex_);
  actions_.clear();
}

std::size_t ActionMap::size() const {
  std::shared_lock lock(mutex_);
  return actions_.size();
}

void ContextSlot::replace(HotkeyContext context) {
  // Declared outside the locked block, so the previous context is destroyed at return, after the
  // unique lock has gone.
  std::optional<HotkeyContext> old;
  {
    std::unique_lock lock(mutex_);
    old = std::move(context_);
    context_ = std::move(context);
  }
}

}  // namespace tarvox
