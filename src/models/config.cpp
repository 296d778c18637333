// config.cpp: the configuration record's values, the compiled-in defaults and
// the process-wide copy CONFIG.
#include "models/config.hpp"

#include <optional>
#include <shared_mutex>
#include <utility>

#include "logging/log.hpp"
#include "platform/runtime/set_once.hpp"

namespace tarvox {

namespace {
constexpr auto kAppTarget = "tarvox_tabs";
}  // namespace

std::string_view action_name(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::NextWindow:
      return "NextWindow";
    case HotkeyAction::BackWindow:
      return "BackWindow";
    case HotkeyAction::Exit:
      return "Exit";
  }
  return "NextWindow";
}

// The written file differs from this text in layout and adds `character_colors`.
const std::string_view DEFAULT_CONFIG = R"({
  "hot_keys": [
    { "key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow" },
    { "key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow" },
    { "key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit" }
  ],
  "tabs_order": [],
  "accounts": 8,
  "x": null,
  "y": null
})";

namespace {

struct ConfigSlot {
  std::shared_mutex lock;
  std::optional<Config> value;  // loaded on first use, and again after a reset
};

// Never destroyed: detached threads (the observer, the hotkey thread) may
// still read the configuration while the process runs its exit handlers.
constinit runtime::SetOnce<ConfigSlot> CONFIG;

ConfigSlot& config_slot() { return *CONFIG.emplace().first; }

// The caller holds the slot's lock for writing. A load takes the file lock
// before the slot's, so that the file lock is never waited for under it.
Config& loaded(ConfigSlot& slot, const ConfigFileLock& held) {
  if (!slot.value) slot.value = initial_config(Config::load(held), DEFAULT_CONFIG);
  return *slot.value;
}

// Runs `use` on the current configuration, loading it first on first use;
// callers that come meanwhile wait for the load.
template <class F>
auto read_config(F&& use) {
  ConfigSlot& slot = config_slot();
  {
    std::shared_lock lock(slot.lock);
    if (slot.value) return use(*slot.value);
  }
  const ConfigFileLock held;
  std::unique_lock lock(slot.lock);
  return use(loaded(slot, held));
}

Config replace_config(ConfigSlot& slot, Config config, const ConfigFileLock& held) {
  std::unique_lock lock(slot.lock);
  std::swap(loaded(slot, held), config);
  return config;
}

}  // namespace

Config initial_config(std::expected<Config, AppError> loaded, std::string_view defaults) {
  if (loaded) return std::move(*loaded);
  auto parsed = parse_config(defaults);
  if (parsed) return std::move(*parsed);
  TT_ERROR(kAppTarget, "Failed to parse default config: {}", parsed.error().text);
  return Config{};
}

Config get_config() {
  return read_config([](const Config& config) { return config; });
}

std::vector<std::string> get_tabs_order() {
  return read_config([](const Config& config) { return config.tabs_order; });
}

Config set_config(Config config) {
  ConfigSlot& slot = config_slot();
  {
    std::unique_lock lock(slot.lock);
    if (slot.value) {
      std::swap(*slot.value, config);
      return config;
    }
  }
  const ConfigFileLock held;
  return replace_config(slot, std::move(config), held);
}

std::expected<bool, AppError> update_config(
    const std::function<bool(Config&)>& change,
    const std::function<void(const Config& previous, const Config& current)>& applied) {
  const ConfigFileLock held;
  ConfigSlot& slot = config_slot();
  Config config;
  {
    std::unique_lock lock(slot.lock);
    config = loaded(slot, held);
  }
  if (!change(config)) return false;
  if (auto saved = Config::save(config, held); !saved) return std::unexpected(saved.error());
  const Config previous = replace_config(slot, config, held);
  if (applied) applied(previous, config);
  return true;
}

void reset_config_for_tests() {
  ConfigSlot& slot = config_slot();
  std::unique_lock lock(slot.lock);
  slot.value.reset();
}

}  // namespace tarvox
