// config_sample.hpp: the configurations the config-saver driver writes, so a
// test can tell which one a file holds, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "models/config.hpp"

namespace tarvox::testing {

// The default hotkeys, `accounts` = n and `tabs` character names.
inline Config sample_config(std::uint32_t n, std::size_t tabs) {
  Config config = parse_config(DEFAULT_CONFIG).value();
  config.accounts = n;
  config.x = static_cast<std::int32_t>(n);
  for (std::size_t i = 0; i < tabs; ++i) config.tabs_order.push_back("Character " + std::to_string(i) + " of save " + std::to_string(n));
  return config;
}

}  // namespace tarvox::testing
