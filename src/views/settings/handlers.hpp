// handlers.hpp: turns what the settings panel edits into the configuration:
// the draft texts, one hotkey text, and the character colours.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "models/config.hpp"

namespace tarvox {

// One hotkey text of the panel ("alt+shift+1") as a HotKey with `action`:
// fails with "Hotkey vacía" or "Tecla inválida". Unknown modifier words are dropped.
std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action);

}  // namespace tarvox
