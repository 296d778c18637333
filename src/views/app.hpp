// app.hpp: the tab bar application: its state, the four callbacks the shell
// calls on the main thread (boot, update, view, subscription) and its launch.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/window_bus.hpp"
#include "events/bus.hpp"
#include "events/window.hpp"
#include "models/config_draft.hpp"
#include "platform/ui/dispatch.hpp"
#include "platform/ui/error.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/task.hpp"
#include "system/system_backend.hpp"
#include "views/messages.hpp"

namespace tarvox {

// The settings panel's state; the save handler receives it whole.
struct SettingsState {
  ConfigDraft draft;                      // the texts the panel edits
  std::optional<std::string> error_text;  // shown under the inputs
  bool open = false;                      // the panel is shown below the bar
};

// The whole GUI state. Only `update` changes it; `view` and `subscription` read it.
struct TarvoxTabs {
  std::optional<ui::WindowId> main_window_id;  // learned from the oldest-window query
  std::vector<TabInstance> tabs;               // in display order
  std::unordered_map<std::string, std::uint8_t> character_colors;
  std::uint64_t fingerprint = 0;  // layout fingerprint at the last refresh
  float bar_width = 24.5f;        // 35 per tab plus 24.5
  float bar_height = 37.0f;       // fixed
  SettingsState settings;
  std::shared_ptr<SystemBackend> system;
  std::shared_ptr<WindowEventBus> bus;
  // The registry's change number of the newest window event handled so far:
  // a window list copied before it would undo what those events did.
  std::uint64_t newest_change = 0;
};

// The initial state and the start-up tasks: the initial window list and the
// window-id query. Fills `slot` with the bus unless it already holds one.
std::pair<TarvoxTabs, ui::Task<Message>> boot(std::shared_ptr<SystemBackend> system,
                                              std::shared_ptr<WindowEventBus> bus, WindowBusSlot& slot = WINDOW_BUS);

// Yields one BusEvent with WindowListRefreshed holding every registered window.
ui::Task<Message> initial_window_list(std::shared_ptr<WindowEventBus> bus);

// Applies one message to the state; the shell runs the task it returns.
ui::Task<Message> update(TarvoxTabs& state, Message message);

// Draws the state for one frame; widget interactions go into `dispatch`.
void view(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch);

// The live message sources: the bus stream always, the window's own events
// while the settings panel is open.
ui::Subscription<Message> subscription(bool open);

// Runs the GUI on the calling thread until its window is closed.
std::expected<void, ui::Error> run_gui(std::shared_ptr<WindowEventBus> bus);

// The window's first top-left corner: the configured x and y when both are
// set, else (100, 100). The arguments are not used.
ui::Point initial_window_position(ui::Size window_size, ui::Size screen_size);

// Writes the icon error to standard error and ends the process.
[[noreturn]] void icon_load_failed(std::string_view error);

}  // namespace tarvox
