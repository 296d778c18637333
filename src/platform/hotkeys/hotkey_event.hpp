// hotkey_event.hpp: a press or release of a registered hotkey.
#pragma once

#include <cstdint>

namespace tarvox::hotkeys {

enum class KeyState : std::uint8_t { Pressed, Released };

struct HotkeyEvent {
  std::uint32_t id = 0;  // the combination's id
  KeyState state = KeyState::Pressed;
  bool operator==(const HotkeyEvent&) const = default;
};

}  // namespace tarvox::hotkeys
