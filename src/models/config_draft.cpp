// config_draft.cpp: building the settings draft and checking hotkey texts.
#include "models/config_draft.hpp"

#include <algorithm>
#include <array>

#include "platform/text/text.hpp"

namespace tarvox {
namespace {

// Turns a configuration into the settings panel's texts and checks hotkey texts typed there.
// from_config joins the tab names, prints positions in decimal and shows the first hotkey bound to
// each action through format_hotkey. is_valid_hotkey trims and upper-cases the input, then
// requires every "+"-separated part before the last to be a modifier name and the last part to be
// a key name.
std::string hotkey_text(const Config& config, HotkeyAction action) {
  auto it = std::find_if(config.hot_keys.begin(), config.hot_keys.end(),
                         [action](const HotKey& h) { return h.action == action; });
  return it == config.hot_keys.end() ? std::string() : format_hotkey(*it);
}

std::string position_text(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : std::string(); }

bool is_key_name(std::string_view part) {
  if (part.size() == 1) return (part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= '0' && part[0] <= '9');
  // Past single characters only "F1" to "F12" pass: "F05" fails on its leading zero, and "F13"
  // reaches the last check and fails since '3' is above '2'.
  if (part.size() < 2 || part.size() > 3 || part[0] != 'F') return false;
  if (part[1] < '1' || part[1] > '9') return false;  // no F0, no leading zero
  if (part.size() == 2) return true;
  return part[1] == '1' && part[2] >= '0' && part[2] <= '2';  // F10 to F12
}

bool is_modifier_name(std::string_view part) {
  constexpr std::array<std::string_view, 4> kModifiers = {"ALT", "CTRL", "SHIFT", "CONTROL"};
  return std::find(kModifiers.begin(), kModifiers.end(), part) != kModifiers.end();
}

}  // namespace

ConfigDraft ConfigDraft::from_config(const Config& config) {
  ConfigDraft draft;
  // No separator before the first name, so {"a", "b"} gives "a, b" and an empty list gives an
  // empty text.
  for (std::size_t i = 0; i < config.tabs_order.size(); ++i) {
    if (i > 0) draft.tabs_order += ", ";
    draft.tabs_order += config.tabs_order[i];
  }
  draft.x = position_text(config.x);
  draft.y = position_text(config.y);
  draft.next = hotkey_text(config, HotkeyAction::NextWindow);
  draft.back = hotkey_text(config, HotkeyAction::BackWindow);
  draft.exit = hotkey_text(config, HotkeyAction::Exit);
  return draft;
}

std::string format_hotkey(const HotKey& hotkey) {
  std::string out;
  for (const auto& m : hotkey.modifiers) {
    out += m;
    out += '+';
  }
  return out + hotkey.key;
}

bool is_valid_hotkey(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return true;
  const std::string upper = text::to_upper(trimmed);
  // Parts are not trimmed: a blank beside a "+" makes its part unknown.
  std::string_view rest = upper;
  while (true) {
    const auto plus = rest.find('+');
    // The part after the last "+" must be the key: "ALT+SHIFT+1" checks ALT, SHIFT, then 1, while
    // "ALT+" leaves an empty rest and fails.
    if (plus == std::string_view::npos) return is_key_name(rest);
    if (!is_modifier_name(rest.substr(0, plus))) return false;
    rest.remove_prefix(plus + 1);
  }
}

}  // namespace tarvox
