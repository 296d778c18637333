// keys.hpp: the keys and modifiers a global hotkey can use, and the id of a
// combination of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tarvox::hotkeys {

enum class Modifier : std::uint8_t { Alt = 1, Control = 2, Shift = 4 };

// A set of modifiers; adding one twice keeps one.
class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(std::initializer_list<Modifier> list) {
    for (auto m : list) add(m);
  }
  constexpr void add(Modifier m) { bits_ |= static_cast<std::uint8_t>(m); }
  constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// One of the keys 0-9, A-Z, F1-F12.
class Key {
 public:
  // Exact lookup of an upper-case name: "0".."9", "A".."Z", "F1".."F12".
  static std::optional<Key> from_name(std::string_view name);

  std::string_view name() const;
  // The X keysym whose key codes are grabbed (letters by their lower-case symbol).
  std::uint32_t keysym() const;
  std::uint8_t index() const { return index_; }
  bool operator==(const Key&) const = default;

 private:
  explicit Key(std::uint8_t index) : index_(index) {}
  std::uint8_t index_;
};

// Exact lookup of an upper-case modifier name: "ALT", "CTRL" or "CONTROL", "SHIFT".
std::optional<Modifier> modifier_from_name(std::string_view name);

struct Combination {
  Modifiers modifiers;
  Key key;

  // Depends only on the combination, so it is the same in every run.
  std::uint32_t id() const;
  // "Alt+Shift+1": for failure texts.
  std::string text() const;
  bool operator==(const Combination&) const = default;
};

}  // namespace tarvox::hotkeys
