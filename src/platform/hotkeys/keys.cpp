// keys.cpp: the key and modifier tables.
#include "platform/hotkeys/keys.hpp"

#include <array>

namespace tarvox::hotkeys {
namespace {

// A key's position in kKeys is its identity: Key keeps only the index, and name, keysym and
// Combination::id all come from it.
struct KeyEntry {
  std::string_view name;
  std::uint32_t keysym;
};

// clang-format off
constexpr std::array<KeyEntry, 48> kKeys = {{
    {"0", 0x30}, {"1", 0x31}, {"2", 0x32}, {"3", 0x33}, {"4", 0x34},
    {"5", 0x35}, {"6", 0x36}, {"7", 0x37}, {"8", 0x38}, {"9", 0x39},
    {"A", 0x61}, {"B", 0x62}, {"C", 0x63}, {"D", 0x64}, {"E", 0x65}, {"F", 0x66}, {"G", 0x67},
    {"H", 0x68}, {"I", 0x69}, {"J", 0x6a}, {"K", 0x6b}, {"L", 0x6c}, {"M", 0x6d}, {"N", 0x6e},
    {"O", 0x6f}, {"P", 0x70}, {"Q", 0x71}, {"R", 0x72}, {"S", 0x73}, {"T", 0x74}, {"U", 0x75},
    {"V", 0x76}, {"W", 0x77}, {"X", 0x78}, {"Y", 0x79}, {"Z", 0x7a},
    {"F1", 0xffbe}, {"F2", 0xffbf}, {"F3", 0xffc0}, {"F4", 0xffc1}, {"F5", 0xffc2}, {"F6", 0xffc3},
    {"F7", 0xffc4}, {"F8", 0xffc5}, {"F9", 0xffc6}, {"F10", 0xffc7}, {"F11", 0xffc8}, {"F12", 0xffc9},
}};
// clang-format on

struct ModifierEntry {
  std::string_view name;
  Modifier modifier;
};

// CTRL and CONTROL both give Modifier::Control.
constexpr std::array<ModifierEntry, 4> kModifiers = {{
    {"ALT", Modifier::Alt},
    {"CTRL", Modifier::Control},
    {"CONTROL", Modifier::Control},
    {"SHIFT", Modifier::Shift},
}};

}  // namespace

std::optional<Key> Key::from_name(std::string_view name) {
  // Exact, case-sensitive match, so "a" or "f1" finds nothing. There are 48 entries, so the index
  // fits in a uint8_t.
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (kKeys[i].name == name) return Key(static_cast<std::uint8_t>(i));
  return std::nullopt;
}

// index_ is set only by from_name, so it is always within kKeys.
std::string_view Key::name() const { return kKeys[index_].name; }
std::uint32_t Key::keysym() const { return kKeys[index_].keysym; }

std::optional<Modifier> modifier_from_name(std::string_view name) {
  for (const auto& entry : kModifiers)
    if (entry.name == name) return entry.modifier;
  return std::nullopt;
}

std::uint32_t Combination::id() const {
  // Modifier bits above the key's table position: distinct for every combination.
  return (static_cast<std::uint32_t>(modifiers.bits()) << 8) | (static_cast<std::uint32_t>(key.index()) + 1);
}

std::string Combination::text() const {
  std::string out;
  // The order is fixed at Ctrl, Alt, Shift whatever order the modifiers were added in. Shift and
  // Alt with "1" give "Alt+Shift+1".
  if (modifiers.has(Modifier::Control)) out += "Ctrl+";
  if (modifiers.has(Modifier::Alt)) out += "Alt+";
  if (modifiers.has(Modifier::Shift)) out += "Shift+";
  out += key.name();
  return out;
}

}  // namespace tarvox::hotkeys
