// log_env.hpp: what the environment asks of logging: the filter directives,
// JSON file lines, colour codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvox::logging {

// Reads one environment variable; nullptr when unset.
using EnvFn = std::function<const char*(const char* name)>;

inline constexpr std::string_view kDefaultDirectives = "info,tarvox_tabs=info";

struct LogSettings {
  std::string directives;  // TARVOX_TABS_LOG, else LOG_LEVEL, else the default
  bool json = false;       // TARVOX_TABS_JSON is "1" or "true" in any ASCII case
  bool colour = true;      // off when NO_COLOR is set and not empty
};

LogSettings log_settings_from(const EnvFn& env);
LogSettings log_settings_from_env();

}  // namespace tarvox::logging
