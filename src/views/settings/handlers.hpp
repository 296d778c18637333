// handlers.hpp: the settings panel's handler, and the saves that turn what the
// panel edits (the draft texts, the character colours) into the configuration.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "models/config.hpp"
#include "models/hotkey_command.hpp"
#include "models/hotkey_system.hpp"
#include "platform/ui/task.hpp"
#include "views/app.hpp"
#include "views/messages.hpp"

namespace tarvox {

using CharacterColors = std::unordered_map<std::string, std::uint8_t>;

// Applies one settings message to the state; returns the resize, tab-list or
// focus task that goes with it, or none. Saves send new hotkeys to the
// thread of `hotkeys` (none: not started).
ui::Task<Message> update_settings(TarvoxTabs& state, SettingsMessage message,
                                  HotkeySystem* hotkeys = HOTKEY_SYSTEM.get());

// The hotkey thread's answer to the Reload a save sent it.
using HotkeyRegistration = runtime::BoundedReceiver<ReloadOutcome>;
using SaveResult = std::expected<std::optional<HotkeyRegistration>, std::string>;

// Turns the draft into the configuration: written to the file, made current,
// and sent to the hotkey thread of `hotkeys` (none: not started) when the
// hotkeys changed; the registration to wait for then comes back. On a
// failure (an invalid X, Y or hotkey text, a file that cannot be written) the
// text is also put in `error_text`, and the file and CONFIG stay as they were.
SaveResult save_settings(SettingsState& settings, HotkeySystem* hotkeys = HOTKEY_SYSTEM.get());

// One hotkey text of the panel ("alt+shift+1") as a HotKey with `action`:
// fails with "Hotkey vacía" or "Tecla inválida". Unknown modifier words are dropped.
std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action);

// A save of the GUI's whole colour map as it stood at one change. Saves are
// numbered as they are made and may run in any order and at once: run() writes
// the map unless a save made later has already stored its (newer) map.
class CharacterColorsSave {
 public:
  explicit CharacterColorsSave(CharacterColors colors);
  // Stores the map in the file and CONFIG; a failed write is logged and CONFIG kept.
  void run();

 private:
  CharacterColors colors_;
  std::uint64_t sequence_;
};

// The task that runs a CharacterColorsSave of `colors` on the GUI runtime and yields TaskDone.
ui::Task<Message> save_character_colors(CharacterColors colors);

}  // namespace tarvox
