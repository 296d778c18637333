// hotkey_context.hpp: what a window switch works with, and the channel of
// actions from the hotkey thread to the action task.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "events/bus.hpp"
#include "models/config.hpp"
#include "platform/runtime/bounded_channel.hpp"
#include "platform/runtime/runtime.hpp"
#include "system/system_backend.hpp"

namespace tarvox {

inline constexpr std::size_t kActionChannelCapacity = 100;

using ActionSender = runtime::BoundedSender<HotkeyAction>;
using ActionReceiver = runtime::BoundedReceiver<HotkeyAction>;

inline std::pair<ActionSender, ActionReceiver> make_action_channel(std::size_t capacity = kActionChannelCapacity) {
  return runtime::make_bounded_channel<HotkeyAction>(capacity);
}

struct HotkeyContext {
  std::shared_ptr<runtime::Runtime> runtime;  // where focus reports run
  std::shared_ptr<SystemBackend> platform;
  std::shared_ptr<WindowEventBus> bus;
  std::optional<ActionSender> action_tx;
};

}  // namespace tarvox
