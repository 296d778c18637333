// hotkey_event.hpp: a press or release of a registered hotkey, and the
// channel that carries them in order from the service's thread to whoever
// polls.
#pragma once

#include <cstdint>

#include "platform/runtime/unbounded_channel.hpp"

namespace tarvox::hotkeys {

enum class KeyState : std::uint8_t { Pressed, Released };

struct HotkeyEvent {
  std::uint32_t id = 0;  // the combination's id
  KeyState state = KeyState::Pressed;
  bool operator==(const HotkeyEvent&) const = default;
};

// Unbounded; closed once the service has ended, what was queued before can
// still be taken.
using HotkeyEventSender = runtime::UnboundedSender<HotkeyEvent>;
using HotkeyEventReceiver = runtime::UnboundedReceiver<HotkeyEvent>;

}  // namespace tarvox::hotkeys
