// hotkey_system.hpp: the process-wide hotkey system: the command channel's
// sending end, the map from hotkey id to action, and the switch context.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "models/config.hpp"
#include "models/hotkey_command.hpp"
#include "models/hotkey_context.hpp"
#include "platform/runtime/set_once.hpp"

namespace tarvox {

// Hotkey id to action; written and read on the hotkey thread only.
class ActionMap {
 public:
  std::optional<HotkeyAction> find(std::uint32_t id) const;
  void set(std::uint32_t id, HotkeyAction action);
  void clear();
  std::size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint32_t, HotkeyAction> actions_;
};

// The optional HotkeyContext behind a read/write lock.
class ContextSlot {
 public:
  // Stores `context`; the one it replaces is released after the lock.
  void replace(HotkeyContext context);

  // Runs `use` with the context while holding the read lock; false, and
  // `use` not run, when the slot is empty.
  template <class F>
  bool read(F&& use) const {
    std::shared_lock lock(mutex_);
    if (!context_) return false;
    use(*context_);
    return true;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<HotkeyContext> context_;
};

struct HotkeySystem {
  HotkeySystem(CommandSender tx, std::shared_ptr<ActionMap> map)
      : command_tx(std::move(tx)), action_map(std::move(map)) {}

  CommandSender command_tx;
  std::shared_ptr<ActionMap> action_map;
  ContextSlot context;
};

// Set once, never cleared; the system in it is never destroyed, because the
// hotkey thread may still use it while the process ends. `emplace` gives back
// the system in the slot and whether it is the new one.
using HotkeySystemSlot = runtime::SetOnce<HotkeySystem>;

extern constinit HotkeySystemSlot HOTKEY_SYSTEM;

}  // namespace tarvox
