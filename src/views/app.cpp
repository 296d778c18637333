// app.cpp: the tab bar's boot, its start-up window list, and its launch with
// the main window's settings.
#include "views/app.hpp"

#include <fmt/format.h>

#include <span>

#include "logging/end_process.hpp"
#include "models/config.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/settings.hpp"
#include "system/linux.hpp"

// The default class picture, which is also the window icon.
extern "C" const unsigned char tt_icon_default[];
extern "C" const std::size_t tt_icon_default_size;

namespace tarvox {

// Moves the backend into the state and starts two tasks in one batch. One brings the first window
// list from the bus. The other finds the id of the oldest window, which arrives as
// WindowIdReceived.
std::pair<TarvoxTabs, ui::Task<Message>> boot(std::shared_ptr<SystemBackend> system,
                                              std::shared_ptr<WindowEventBus> bus, WindowBusSlot& slot) {
  TarvoxTabs state;
  state.system = std::move(system);
  state.bus = bus;
  slot.set(bus);  // keeps an earlier bus; this reference is then dropped

  auto tasks = ui::Task<Message>::batch_of(
      initial_window_list(bus),
      ui::oldest_window().map([](std::optional<ui::WindowId> id) { return Message{msg::WindowIdReceived{id}}; }));

  // Both the character colours and the settings draft start from the config as read at boot.
  state.character_colors = get_config().character_colors;
  state.settings.draft = ConfigDraft::from_config(get_config());
  return {std::move(state), std::move(tasks)};
}

ui::Task<Message> initial_window_list(std::shared_ptr<WindowEventBus> bus) {
  return ui::Task<Message>::perform([bus = std::move(bus)]() mutable -> asio::awaitable<Message> {
    // Waits for the registry's read lock on a GUI runtime thread.
    auto copy = bus->get_all_windows_numbered();
    // Drops the task's share of the bus as soon as the snapshot is taken, rather than when the
    // task itself is destroyed.
    bus.reset();
    // The snapshot's sequence goes along with its windows, and now_nanos() stamps the time the
    // message is built.
    co_return Message{msg::BusEvent{events::WindowListRefreshed{std::move(copy.windows), now_nanos(), copy.sequence}}};
  });
}

ui::Point initial_window_position(ui::Size, ui::Size) {
  const Config config = get_config();
  // Both coordinates are needed. For example, x=50 with y unset gives {100, 100}.
  if (config.x && config.y) return {static_cast<float>(*config.x), static_cast<float>(*config.y)};
  return {100.0f, 100.0f};
}

void icon_load_failed(std::string_view error) {
  fatal(fmt::format("FATAL: Failed to load application icon: {}\nCannot load embedded icon data: {}", error, error));
}

std::expected<void, ui::Error> run_gui(std::shared_ptr<WindowEventBus> bus) {
  auto icon = ui::decode_rgba(std::span<const std::uint8_t>(tt_icon_default, tt_icon_default_size));
  if (!icon) icon_load_failed(icon.error());

  std::shared_ptr<SystemBackend> system = std::make_shared<LinuxSystem>();

  ui::Program<TarvoxTabs, Message> program;
  // The lambda keeps its own copies of system and bus, so every call of boot gets pointers to the
  // same two objects.
  program.boot = [system, bus] { return boot(system, bus); };
  program.update = [](TarvoxTabs& state, Message message) { return update(state, std::move(message)); };
  program.view = [](const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) { view(state, dispatch); };
  // The subscriptions depend only on whether the settings are open.
  program.subscription = [](const TarvoxTabs& state) { return subscription(state.settings.open); };

  ui::AppSettings app;
  app.default_text_size = 16;
  app.antialiasing = false;
  app.vsync = true;

  ui::WindowSettings window;
  window.size = {0, 0};
  // Min and max are both 35×35, so these limits admit only that one size, whatever the 0×0 size
  // asks for.
  window.min_size = ui::Size{35, 35};
  window.max_size = ui::Size{35, 35};
  // The callback ignores both sizes it is passed.
  window.position = &initial_window_position;
  window.visible = true;
  window.resizable = false;
  window.closeable = true;
  window.minimizable = false;
  window.decorations = false;
  window.always_on_top = true;
  window.release_limits_after_opening = true;
  window.icon = std::move(*icon);
  window.exit_on_close_request = true;

  return ui::run(std::move(program), app, std::move(window));
}

}  // namespace tarvox
