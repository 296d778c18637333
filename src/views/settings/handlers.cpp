// handlers.cpp: the settings save, the hotkey text parser and the colour save.
#include "views/settings/handlers.hpp"

#include <vector>

#include "platform/text/text.hpp"

namespace tarvox {

std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action) {
  const std::string upper = text::to_upper(text::trim(text));
  if (upper.empty()) return std::unexpected(std::string("Hotkey vacía"));

  // Parts are deliberately not trimmed: "ALT + A" has the key " A".
  std::vector<std::string_view> parts;
  std::string_view rest = upper;
  for (auto plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
    parts.push_back(rest.substr(0, plus));
    rest.remove_prefix(plus + 1);
  }
  const std::string_view key = rest;

  HotKey hotkey;
  hotkey.action = action;
  for (auto part : parts)
    if (part == "ALT" || part == "CTRL" || part == "CONTROL" || part == "SHIFT") hotkey.modifiers.emplace_back(part);

  // A one-byte key is taken as it is; the hotkey thread decides later whether it names a key.
  if (key.empty() || (key.size() > 1 && !text::is_alphanumeric(key)))
    return std::unexpected(std::string("Tecla inválida"));
  hotkey.key = std::string(key);
  return hotkey;
}

}  // namespace tarvox
