// The tab bar's boot, its start-up tasks, the window position and the icon.
#include "views/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "models/config.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "platform/ui/error.hpp"
#include "platform/ui/image.hpp"
#include "support/config_scope.hpp"
#include "support/fake_system.hpp"
#include "support/headless.hpp"
#include "support/wait.hpp"

// These C symbols hold the icon bytes the application embeds, so the icon tests decode exactly
// that picture.
extern "C" const unsigned char tt_icon_default[];
extern "C" const std::size_t tt_icon_default_size;

namespace tarvox {
namespace {

using testing::ConfigScope;
using testing::FakeSystem;

TabInstance tab(std::uint32_t id, std::string title) { return {id, std::move(title), false, std::nullopt}; }

TEST(Boot, BuildsTheStateFromCopiesOfTheConfiguration) {
  Config config;
  config.character_colors = {{"Ana", 3}, {"Bo", 11}};
  config.tabs_order = {"Ana", "Bo"};
  config.x = -5;
  // boot runs while this scope holds config, so it is this configuration that gets copied into the
  // state.
  ConfigScope scope(config);
  auto system = std::make_shared<FakeSystem>();
  auto bus = WindowEventBus::create("t", 16, 30);
  WindowBusSlot slot;

  auto [state, task] = boot(system, bus, slot);
  EXPECT_EQ(state.character_colors, config.character_colors);
  EXPECT_EQ(state.settings.draft, ConfigDraft::from_config(config));
  EXPECT_FALSE(state.settings.error_text);
  EXPECT_FALSE(state.settings.open);
  EXPECT_FALSE(state.main_window_id);
  EXPECT_TRUE(state.tabs.empty());
  EXPECT_EQ(state.fingerprint, 0u);
  // Without any tabs, the bar starts at these fixed sizes.
  EXPECT_EQ(state.bar_width, 24.5f);
  EXPECT_EQ(state.bar_height, 37.0f);
  EXPECT_EQ(state.system, system);
  EXPECT_EQ(state.bus, bus);
  // The slot was empty, so boot stores its bus there and the state and the slot share that one
  // bus.
  EXPECT_EQ(slot.get(), bus.get());

  set_config(Config{});  // a later change does not reach the copies
  EXPECT_EQ(state.character_colors, config.character_colors);
}

TEST(Boot, KeepsTheBusAlreadyInTheSlotAndDropsItsOwnExtraReference) {
  ConfigScope scope;
  auto first = WindowEventBus::create("first", 16, 30);
  auto second = WindowEventBus::create("second", 16, 30);
  WindowBusSlot slot;
  // The slot already holds first, so boot leaves it there while the state still works with second.
  ASSERT_TRUE(slot.set(first));
  {
    auto [state, task] = boot(std::make_shared<FakeSystem>(), second, slot);
    EXPECT_EQ(slot.get(), first.get());
    EXPECT_EQ(state.bus, second);
  }
  // With the state and the task gone, a count of one shows that neither boot nor the slot kept a
  // copy of second.
  EXPECT_EQ(second.use_count(), 1);  // nothing kept a share of the second bus
}

// The boot task run by the shell: the window list and the window id.
struct Started {
  std::vector<Message> messages;
};

// Runs boot inside a headless engine with two worker threads; update only records each message, so
// the boot tasks' results are read back from the state, waiting up to three seconds for two of
// them.
std::vector<Message> run_boot(std::shared_ptr<WindowEventBus> bus, std::optional<ui::WindowId> window) {
  ui::Program<Started, Message> program;
  auto slot = std::make_shared<WindowBusSlot>();
  program.boot = [bus, slot] {
    auto [state, task] = boot(std::make_shared<FakeSystem>(), bus, *slot);
    return std::pair<Started, ui::Task<Message>>{Started{}, std::move(task)};
  };
  program.update = [](Started& s, Message m) {
    s.messages.push_back(std::move(m));
    return ui::Task<Message>{};
  };
  program.view = [](const Started&, ui::Dispatch<Message>&) {};
  program.subscription = [](const Started&) { return ui::Subscription<Message>{}; };

  ui::HeadlessHost host;
  host.window = window;
  runtime::ThreadGroup tasks("tarvox-tabs-ui", 2);
  auto wakeup = std::make_shared<runtime::EventFd>();
  ui::Engine<Started, Message> engine(std::move(program), host, tasks.executor(), wakeup);
  engine.boot();
  engine.start();
  const int fds[] = {wakeup->fd()};
  testing::wait_until(
      [&] {
        engine.process();
        if (engine.state().messages.size() >= 2) return true;
        (void)runtime::wait_readable(fds, std::chrono::milliseconds(20));
        wakeup->drain();
        return false;
      },
      std::chrono::seconds(3));
  // The messages are copied out before the worker threads shut down.
  auto messages = engine.state().messages;
  tasks.shutdown();
  return messages;
}

// Returns the first bus event that carries a window list, or null; the pointer points into
// messages and lives only as long as that vector does.
const events::WindowListRefreshed* window_list(const std::vector<Message>& messages) {
  for (auto& m : messages)
    if (auto* bus_event = std::get_if<msg::BusEvent>(&m))
      if (auto* list = std::get_if<events::WindowListRefreshed>(&bus_event->event)) return list;
  return nullptr;
}

TEST(Boot, ItsTasksYieldTheRegisteredWindowsAndTheWindowId) {
  ConfigScope scope;
  auto bus = WindowEventBus::create("t", 16, 30);
  ASSERT_TRUE(bus->store_window(tab(11, "one")));
  ASSERT_TRUE(bus->store_window(tab(22, "two")));
  // Taken before boot, so the list's timestamp can be shown to be no older than the run.
  const std::uint64_t before = now_nanos();

  auto messages = run_boot(bus, ui::WindowId{7});
  ASSERT_EQ(messages.size(), 2u);
  // The id and the list come from separate tasks, so their order is not fixed; the messages are
  // searched instead of indexed.
  EXPECT_NE(std::find(messages.begin(), messages.end(), Message(msg::WindowIdReceived{ui::WindowId{7}})),
            messages.end());
  auto* list = window_list(messages);
  ASSERT_NE(list, nullptr);
  std::vector<std::uint32_t> ids;
  for (auto& i : list->instances) ids.push_back(i.id);
  // Sorted, since the order the registry lists its windows in is not checked.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{11, 22}));
  EXPECT_GE(list->timestamp, before);
}

TEST(Boot, AnEmptyRegistryAndNoWindowGiveAnEmptyListAndNoId) {
  ConfigScope scope;
  auto messages = run_boot(WindowEventBus::create("t", 16, 30), std::nullopt);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(std::find(messages.begin(), messages.end(), Message(msg::WindowIdReceived{std::nullopt})), messages.end());
  auto* list = window_list(messages);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->instances.empty());
}

TEST(InitialWindowPosition, UsesTheConfiguredCornerOnlyWhenBothAreSet) {
  struct Case {
    std::optional<std::int32_t> x, y;
    ui::Point expected;
  };
  const Case cases[] = {
      {500, -20, {500, -20}},
      {500, std::nullopt, {100, 100}},
      {std::nullopt, 7, {100, 100}},
      {std::nullopt, std::nullopt, {100, 100}},
  };
  // Each case gets its own scope; a corner is used only when both x and y are set, and otherwise
  // the result is 100,100 whatever the one value is.
  for (const auto& c : cases) {
    Config config;
    config.x = c.x;
    config.y = c.y;
    ConfigScope scope(config);
    EXPECT_EQ(initial_window_position({35, 35}, {1280, 1024}), c.expected);
  }
}

TEST(WindowIcon, TheEmbeddedDefaultPictureDecodesTo32By32Rgba) {
  auto icon = ui::decode_rgba(std::span<const std::uint8_t>(tt_icon_default, tt_icon_default_size));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  // 32 × 32 pixels × 4 bytes = 4096.
  EXPECT_EQ(icon->pixels.size(), 4096u);
}

TEST(WindowIcon, DamagedBytesFailWithTheDecodersText) {
  // The first 40 bytes only; decoding fails with a non-empty error text, and an empty buffer fails
  // too.
  std::vector<std::uint8_t> damaged(tt_icon_default, tt_icon_default + 40);  // cut short
  auto icon = ui::decode_rgba(damaged);
  ASSERT_FALSE(icon);
  EXPECT_FALSE(icon.error().empty());
  EXPECT_FALSE(ui::decode_rgba(std::vector<std::uint8_t>{}));
}

TEST(WindowIconDeathTest, AnUndecodableIconEndsTheProcessWithTheLine) {
  EXPECT_DEATH(icon_load_failed("bad png"),
               "FATAL: Failed to load application icon: bad png\nCannot load embedded icon data: bad png");
}

TEST(UiError, TheDebugFormNamesWhatFailed) {
  EXPECT_EQ((ui::Error{ui::Error::Kind::VideoInit, "No available video device"}.debug()),
            "VideoInitFailed(\"No available video device\")");
  EXPECT_EQ((ui::Error{ui::Error::Kind::WindowCreation, "x"}.debug()), "WindowCreationFailed(\"x\")");
}

}  // namespace
}  // namespace tarvox
