// config_sample.hpp: the configurations tests start from and compare with: the
// default file byte for byte, and the ones the config-saver driver writes, so
// a test can tell which one a file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/config.hpp"

namespace tarvox::testing {

// The default file, byte for byte.
inline constexpr std::string_view kDefaultFile = R"({
  "hot_keys": [
    {
      "key": "1",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "NextWindow"
    },
    {
      "key": "2",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "BackWindow"
    },
    {
      "key": "C",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "Exit"
    }
  ],
  "tabs_order": [],
  "accounts": 8,
  "x": null,
  "y": null,
  "character_colors": {}
})";

inline Config default_config() { return parse_config(DEFAULT_CONFIG).value(); }

// The backups ("config.json.bak.<seconds>") in the program's folder.
inline std::vector<std::filesystem::path> config_backups(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().starts_with("config.json.bak.")) found.push_back(e.path());
  return found;
}

// The default hotkeys, `accounts` = n and `tabs` character names.
inline Config sample_config(std::uint32_t n, std::size_t tabs) {
  Config config = default_config();
  config.accounts = n;
  config.x = static_cast<std::int32_t>(n);
  for (std::size_t i = 0; i < tabs; ++i)
    config.tabs_order.push_back("Character " + std::to_string(i) + " of save " + std::to_string(n));
  return config;
}

}  // namespace tarvox::testing
