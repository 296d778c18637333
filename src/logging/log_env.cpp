// log_env.cpp: reading the logging variables.
#include "logging/log_env.hpp"

#include <cstdlib>

#include "platform/text/text.hpp"

namespace tarvox::logging {
namespace {

bool is_true_word(std::string_view v) {
  // Accepts "1" or "true" in any ASCII case; "yes", " 1" and "2" count as false.
  if (v == "1") return true;
  if (v.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = v[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "true"[i]) return false;
  }
  return true;
}

}  // namespace

LogSettings log_settings_from(const EnvFn& env) {
  LogSettings settings;
  // A set variable counts even when empty; one that is not valid UTF-8 counts as unset.
  auto usable = [&](const char* name) -> const char* {
    const char* v = env(name);
    // A nullptr from env means unset; bytes that are not valid UTF-8 are treated the same way.
    return (v != nullptr && text::is_valid_utf8(v)) ? v : nullptr;
  };
  // An empty TARVOX_TABS_LOG still wins over LOG_LEVEL. Its empty list then parses to no
  // directive, so only ERROR passes.
  if (const char* own = usable("TARVOX_TABS_LOG"))
    settings.directives = own;
  else if (const char* general = usable("LOG_LEVEL"))
    settings.directives = general;
  else
    settings.directives = kDefaultDirectives;

  const char* json = env("TARVOX_TABS_JSON");
  // This variable is read directly, not through usable, so its UTF-8 validity is not checked.
  settings.json = json != nullptr && is_true_word(json);
  const char* no_color = env("NO_COLOR");
  // NO_COLOR set to the empty string keeps colour on.
  settings.colour = no_color == nullptr || *no_color == '\0';
  return settings;
}

LogSettings log_settings_from_env() {
  return log_settings_from([](const char* name) { return std::getenv(name); });
}

}  // namespace tarvox::logging
