// main.cpp: process entry; `run` builds every long-lived object in order,
// runs the GUI on the main thread and takes the system down again.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>

#include "events/bus.hpp"
#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "models/config.hpp"
#include "models/focus_cycling.hpp"
#include "models/hotkey.hpp"
#include "models/hotkey_context.hpp"
#include "models/hotkey_system.hpp"
#include "platform/runtime/runtime.hpp"
#include "system/linux.hpp"
#include "platform/ui/sdl_log.hpp"

namespace tarvox {
namespace {

constexpr auto kStartup = "tarvox_tabs::startup";
constexpr auto kHotkey = "tarvox_tabs::hotkey";

// Why `run` failed: the runtime's system error or the lock's AppError.
struct RunFailure {
  std::string display;
};

std::expected<void, RunFailure> run() {
  auto built = runtime::Runtime::build();
  if (!built) return std::unexpected(RunFailure{built.error().message()});
  std::shared_ptr<runtime::Runtime> rt = std::move(*built);

  // Platform backend, shared with the hotkey context.
  std::shared_ptr<SystemBackend> backend = std::make_shared<LinuxSystem>();

  // The window event bus.
  std::shared_ptr<WindowEventBus> bus = WindowEventBus::create("window_system", 1024, 30);

  // Hotkey system and its thread.
  HotkeySystem& hotkey_system = create_hotkey_system();
  TT_INFO(kStartup, "Hotkey system initialized");

  // Action channel and the task that performs the actions.
  {
    auto [action_tx, action_rx] = make_action_channel(kActionChannelCapacity);
    rt->spawn(consume_hotkey_actions(std::move(action_rx)));
    // Hotkey context: what a window switch works with.
    set_hotkey_context(backend, bus, rt, std::move(action_tx));
  }

  Config config = get_config();  // the first read loads (and repairs) the file

  // Register the configured hotkeys on the hotkey thread.
  if (auto sent = hotkey_system.command_tx.send(HotkeyCommand{HotkeyCommand::Register{config.hot_keys}}); !sent) {
    TT_ERROR_F(kHotkey,
               (logging::Fields{{"error", fmt::format("Failed to send register command: {}", sent.error().text())}}),
               "Failed to register hotkey");
  }

  TT_INFO(kHotkey, "Hotkeys registered");

  rt->shutdown();
  return {};
}

}  // namespace
}  // namespace tarvox

int main() {
  auto guard = tarvox::logging::init_logging();
  tarvox::ui::forward_sdl_log();
  TT_INFO(tarvox::kStartup, "Starting Tarvox Tabs");
  auto result = tarvox::run();
  if (!result) {
    TT_ERROR_F(tarvox::kStartup, (tarvox::logging::Fields{{"error", result.error().display}}), "Application failed");
    std::fflush(stdout);
    std::_Exit(1);
  }
  guard.release();
  return 0;
}
