// hotkey_command.hpp: the messages to the hotkey thread and their channel.
#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "models/config.hpp"
#include "platform/runtime/bounded_channel.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/unbounded_channel.hpp"

namespace tarvox {

// What became of a Reload: the hotkeys that could not be registered.
struct ReloadOutcome {
  std::vector<HotKey> refused;
};
// Answers one Reload; dropped unanswered (its receiver then reads nothing)
// when the hotkey thread is gone.
using ReloadReply = runtime::BoundedSender<ReloadOutcome>;

inline std::pair<ReloadReply, runtime::BoundedReceiver<ReloadOutcome>> make_reload_reply() {
  return runtime::make_bounded_channel<ReloadOutcome>(1);
}

struct HotkeyCommand {
  // The initial set of hotkeys.
  struct Register {
    std::vector<HotKey> hot_keys;
  };
  // Unregister everything, then register these; `reply`, when it has a
  // receiver, is told which could not be registered.
  struct Reload {
    std::vector<HotKey> hot_keys;
    ReloadReply reply{};
  };
  std::variant<Register, Reload> value;
};

// Unbounded, first in first out; a send fails only once the hotkey thread is
// gone. Every send signals the channel's event descriptor, on which the
// hotkey thread sleeps beside its X connection.
using CommandSender = runtime::UnboundedSender<HotkeyCommand>;
using CommandReceiver = runtime::UnboundedReceiver<HotkeyCommand>;

inline std::pair<CommandSender, CommandReceiver> make_command_channel() {
  return runtime::make_unbounded_channel<HotkeyCommand>(std::make_shared<runtime::EventFd>());
}

}  // namespace tarvox
