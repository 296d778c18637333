// config.cpp: placeholder until the configuration file lands.
#include "models/config.hpp"

namespace tarvox {

const std::string_view DEFAULT_CONFIG = "{}";

Config get_config() {
  Config c;
  c.accounts = 8;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  return c;
}

}  // namespace tarvox
