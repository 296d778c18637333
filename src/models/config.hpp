// config.hpp: the configuration record, its defaults and the process-wide copy;
// the JSON form and the file are in config_json.hpp and config_file.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app_error.hpp"
#include "models/config_file.hpp"
#include "models/config_json.hpp"

namespace tarvox {

enum class HotkeyAction : std::uint8_t { NextWindow, BackWindow, Exit };

std::string_view action_name(HotkeyAction action);  // "NextWindow", "BackWindow", "Exit"

struct HotKey {
  std::string key;                     // "1", "C", "F12", … as written
  std::vector<std::string> modifiers;  // "ALT", "SHIFT", … as written
  HotkeyAction action = HotkeyAction::NextWindow;
  bool operator==(const HotKey&) const = default;
};

struct Config {
  std::vector<HotKey> hot_keys;
  std::vector<std::string> tabs_order;
  std::uint32_t accounts = 0;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::unordered_map<std::string, std::uint8_t> character_colors;

  bool operator==(const Config&) const = default;

  // Reads "config.json". Missing: the defaults are written and given. Damaged
  // or unreadable (nesting past kMaxJsonDepth included): it is copied to a new
  // "config.json.bak.<seconds>" (".1", ".2", … after it when that is taken)
  // and replaced by the defaults; when that copy fails it is left alone and
  // the defaults are given without writing. Fails on the folder, or on the
  // first write.
  static std::expected<Config, AppError> load();
  // Writes the file through "config.json.tmp", made afresh (whatever stands
  // there is unlinked, never followed; where that cannot be, a folder say,
  // through a name of its own beside it, removed again if the save fails),
  // and an atomic rename; saves take turns. Fails with Io (the old file then
  // stays) or Json (a text not UTF-8).
  static std::expected<void, AppError> save(const Config& config);
};

// The compiled-in default configuration, as JSON text.
extern const std::string_view DEFAULT_CONFIG;

// The process-wide configuration, loaded on first use.
Config get_config();
// The current `tabs_order` alone: what a listing or a switch needs, copied
// without the colour map, whose size the configuration file decides.
std::vector<std::string> get_tabs_order();
// Makes `config` current and gives back the previous value.
Config set_config(Config config);

// What the process-wide configuration starts from: the loaded record, else
// `defaults` read without touching the disk, else the empty Config (logged).
Config initial_config(std::expected<Config, AppError> loaded, std::string_view defaults);

// Tests only: forgets the process-wide configuration so that the next use
// builds it again. Call it only while no other thread can use it.
void reset_config_for_tests();

}  // namespace tarvox
