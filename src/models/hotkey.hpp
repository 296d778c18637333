// hotkey.hpp: the hotkey thread: it registers the configured combinations
// with the global hotkey service, replaces them on Reload, and hands every
// accepted press on as a HotkeyAction.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/config.hpp"
#include "models/hotkey_command.hpp"
#include "models/hotkey_system.hpp"
#include "platform/hotkeys/hotkey_service.hpp"
#include "platform/hotkeys/keys.hpp"

namespace tarvox {

inline constexpr auto kHotkeyTarget = "tarvox_tabs::hotkey";
// A press of the same id within this time after the last accepted one is a repeat.
inline constexpr std::chrono::milliseconds kRepeatInterval{150};

// The combination a configured hotkey names (names upper-cased, compared
// exactly; unknown modifiers dropped); nothing when the key is no key name.
std::optional<hotkeys::Combination> parse_combination(const HotKey& hot_key);

// The configured modifier names as a log field: ["ALT", "SHIFT"].
std::string modifiers_text(const std::vector<std::string>& modifiers);

using RegisteredHotkeys = std::map<std::uint32_t, hotkeys::Combination>;

// Registers each entry in order and fills both maps; every outcome is logged.
// Gives back the entries that could not be registered, in order.
std::vector<HotKey> register_hotkeys(hotkeys::HotkeyService& service, const std::vector<HotKey>& hot_keys,
                                     RegisteredHotkeys& registered_hotkeys, ActionMap& action_map);

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
using HotkeySystemLookup = std::function<HotkeySystem*()>;

// The state and the rules of the hotkey thread, apart from its waiting, so
// they can be driven one pass at a time.
class HotkeyThread {
 public:
  HotkeyThread(hotkeys::HotkeyService& service, std::shared_ptr<ActionMap> action_map, MonotonicClock now,
               HotkeySystemLookup system);

  enum class Pass { Idle, Worked, Disconnected };
  // At most one command, then at most one event. Disconnected once the
  // command channel has no sender left (the command side is then not served).
  Pass pass(CommandReceiver& commands);

  const RegisteredHotkeys& registered_hotkeys() const { return registered_; }

 private:
  void handle(HotkeyCommand command);
  void reload(const HotkeyCommand::Reload& command);
  void press(std::uint32_t id);

  hotkeys::HotkeyService& service_;
  std::shared_ptr<ActionMap> action_map_;
  MonotonicClock now_;
  HotkeySystemLookup system_;
  RegisteredHotkeys registered_;
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> last_press_;
};

using HotkeyServiceStart = std::expected<std::unique_ptr<hotkeys::HotkeyService>, std::string>;
using HotkeyServiceStarter = std::function<HotkeyServiceStart()>;

// What run_hotkey_thread uses; each empty entry takes the real one (the X
// service, the steady clock, HOTKEY_SYSTEM).
struct HotkeyThreadOptions {
  HotkeyServiceStarter start_service;
  MonotonicClock now;
  HotkeySystemLookup system;
  // Called once the service runs (true) or could not start (false; the
  // command receiver has been released by then).
  std::function<void(bool)> started;
};

// The body of the hotkey thread, which owns the service. Sleeps on the
// command channel's event descriptor and the service's descriptor; once
// woken, runs passes until nothing is left. Returns when the command channel
// has no sender left, or at once when the service cannot start.
void run_hotkey_thread(CommandReceiver commands, std::shared_ptr<ActionMap> action_map,
                       HotkeyThreadOptions options = {});

// Creates the hotkey system and starts its (detached) thread unless
// HOTKEY_SYSTEM is set already; waits a bounded time for the thread to have
// started its service (connected, so a Register can be served). Ends the
// process when no thread can be started.
HotkeySystem& create_hotkey_system();

}  // namespace tarvox
