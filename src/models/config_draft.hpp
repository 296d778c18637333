// config_draft.hpp: the settings panel's texts for a configuration, and the
// hotkey text helpers the panel checks its inputs with.
#pragma once

#include <string>
#include <string_view>

#include "models/config.hpp"

namespace tarvox {

struct ConfigDraft {
  std::string tabs_order;  // the names joined by ", "
  std::string x;           // decimal, empty when not set
  std::string y;
  std::string next;  // hotkey texts such as "ALT+SHIFT+1", empty when none
  std::string back;
  std::string exit;

  // The texts of `config`; the first hotkey of each action is the one shown.
  static ConfigDraft from_config(const Config& config);

  bool operator==(const ConfigDraft&) const = default;
};

// The modifiers as stored, then the key, joined by "+"; nothing is checked.
std::string format_hotkey(const HotKey& hotkey);

// Whether `text` names a hotkey we can register: modifiers ALT, CTRL, CONTROL or
// SHIFT and a key A-Z, 0-9 or F1-F12, in any letter case, joined by "+".
// Blank or empty counts as valid (an empty input).
bool is_valid_hotkey(std::string_view text);

}  // namespace tarvox
