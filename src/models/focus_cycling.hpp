// focus_cycling.hpp: performing hotkey actions: bringing the next or the
// previous game window in tab order to the front, or ending the program.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "events/bus.hpp"
#include "events/window.hpp"
#include "models/config.hpp"
#include "models/hotkey_context.hpp"
#include "models/hotkey_system.hpp"
#include "platform/runtime/runtime.hpp"
#include "system/system_backend.hpp"

namespace tarvox {

// Stores the context in HOTKEY_SYSTEM; without a hotkey system it is released.
void set_hotkey_context(std::shared_ptr<SystemBackend> platform, std::shared_ptr<WindowEventBus> bus,
                        std::shared_ptr<runtime::Runtime> runtime, std::optional<ActionSender> action_tx);

// The action task: performs each action in order until the channel is
// closed and empty. `system` looks up the hotkey system (HOTKEY_SYSTEM when empty).
asio::awaitable<void> consume_hotkey_actions(ActionReceiver actions, std::function<HotkeySystem*()> system = {});

struct SwitchTarget {
  std::optional<std::uint32_t> previous_id;
  std::uint32_t target_id = 0;
  bool operator==(const SwitchTarget&) const = default;
};

// The window to activate among `ordered` (already in tab order) and the one
// that loses the focus; nothing when there are no windows. Exit has no target.
std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action);

// Performs one action with a context the caller holds under the slot's read
// lock. Exit ends the process at once with status 0.
void switch_window(const HotkeyContext& context, HotkeyAction action);

// Tells the bus which window has the focus now; a failure is logged.
asio::awaitable<void> report_focus_change(std::shared_ptr<WindowEventBus> bus, std::optional<std::uint32_t> previous_id,
                                          std::uint32_t target_id);

}  // namespace tarvox
