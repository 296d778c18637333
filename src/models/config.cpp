// config.cpp: the configuration record's values, the compiled-in defaults and
// the process-wide copy CONFIG.
#include "models/config.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "logging/log.hpp"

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
  std::once_flag built;
  std::shared_mutex lock;
  Config value;
};

// Never destroyed: detached threads (the observer, the hotkey thread) may
// still read the configuration while the process runs its exit handlers.
std::unique_ptr<ConfigSlot>& config_storage() {
  union Storage {
    Storage() : slot(std::make_unique<ConfigSlot>()) {}
    ~Storage() {}
    std::unique_ptr<ConfigSlot> slot;
  };
  static Storage CONFIG;
  return CONFIG.slot;
}

// The slot, built by the first caller; callers that come meanwhile wait for it.
ConfigSlot& config_slot() {
  ConfigSlot& slot = *config_storage();
  std::call_once(slot.built, [&slot] { slot.value = initial_config(Config::load(), DEFAULT_CONFIG); });
  return slot;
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
  ConfigSlot& slot = config_slot();
  std::shared_lock lock(slot.lock);
  return slot.value;
}

std::vector<std::string> get_tabs_order() {
  ConfigSlot& slot = config_slot();
  std::shared_lock lock(slot.lock);
  return slot.value.tabs_order;
}

Config set_config(Config config) {
  ConfigSlot& slot = config_slot();
  std::unique_lock lock(slot.lock);
  std::swap(slot.value, config);
  return config;
}

void reset_config_for_tests() { config_storage() = std::make_unique<ConfigSlot>(); }

}  // namespace tarvox
