// config.hpp: the configuration record, its defaults and the process-wide copy;
// the JSON form and the file are in config_json.hpp and config_file.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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
  static std::expected<Config, AppError> load(const ConfigFileLock& held);
  // Writes the file through "config.json.tmp", made afresh (whatever stands
  // there is unlinked, never followed; where that cannot be, a folder say,
  // through a name of its own beside it, removed again if the save fails),
  // and an atomic rename; saves take turns. Fails with Io (the old file then
  // stays) or Json (a text not UTF-8).
  static std::expected<void, AppError> save(const Config& config);
  static std::expected<void, AppError> save(const Config& config, const ConfigFileLock& held);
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

// Reads, changes, saves and sets the configuration as one step: `change`
// edits a copy of the current configuration and says whether to go on; the
// copy is then saved and made current, and `applied(previous, current)` runs.
// Updates take turns from the read to the end of `applied`, so none builds on
// a copy that another is about to replace. Gives back false when `change`
// declined, the save's error when the file could not be written (the
// configuration then stays as it was).
std::expected<bool, AppError> update_config(
    const std::function<bool(Config&)>& change,
    const std::function<void(const Config& previous, const Config& current)>& applied = nullptr);

// What the process-wide configuration starts from: the loaded record, else
// `defaults` read without touching the disk, else the empty Config (logged).
Config initial_config(std::expected<Config, AppError> loaded, std::string_view defaults);

// Tests only: forgets the process-wide configuration so that the next use
// builds it again. Call it only while no other thread can use it.
void reset_config_for_tests();

}  // namespace tarvox
