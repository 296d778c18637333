// hotkey_command.hpp: the messages to the hotkey thread and their channel.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "models/config.hpp"
#include "platform/runtime/unbounded_channel.hpp"

namespace tarvox {

struct HotkeyCommand {
  // The initial set of hotkeys.
  struct Register {
    std::vector<HotKey> hot_keys;
  };
  // Unregister everything, then register these.
  struct Reload {
    std::vector<HotKey> hot_keys;
  };
  std::variant<Register, Reload> value;
};

// Unbounded, first in first out; a send fails only once the hotkey thread is gone.
using CommandSender = runtime::UnboundedSender<HotkeyCommand>;
using CommandReceiver = runtime::UnboundedReceiver<HotkeyCommand>;

inline std::pair<CommandSender, CommandReceiver> make_command_channel() {
  return runtime::make_unbounded_channel<HotkeyCommand>();
}

}  // namespace tarvox
