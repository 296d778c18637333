/*
 * Tests the window switch from choosing a target to performing it. choose_switch_target picks the
 * previously active id and the target id from an ordered tab list for a Next or Back action.
 * switch_window applies that choice through a hotkey context: it logs, asks the backend to show
 * the target, then reports the focus change to the window bus as a separate task.
 * consume_hotkey_actions runs such switches from an action channel on a runtime. The fixture
 * builds a real runtime and bus with a fake backend that records each window it is asked to show.
 */
#include "models/focus_cycling.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <thread>

#include "support/config_scope.hpp"
#include "support/fake_system.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "unit/models/hotkey_fakes.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using logging::Level;
using logging::LogCapture;

using testing::wait_until;

// Builds a tab with the given id, the name "w" plus the id, the given active flag and an empty
// optional last field.
TabInstance window(std::uint32_t id, bool active = false) {
  return {id, "w" + std::to_string(id), active, std::nullopt};
}

// SwitchTarget holds the previously active id and the target id. Next moves one later and Back one
// earlier, both wrapping at the ends. With no active tab, either action targets the first tab and
// has no previous id. With two tabs flagged active, the first counts. An empty list gives no
// target.
TEST(ChooseSwitchTarget, Table) {
  using A = HotkeyAction;
  struct Case {
    const char* name;
    std::vector<TabInstance> ordered;
    HotkeyAction action;
    std::optional<SwitchTarget> expected;
  };
  const Case cases[] = {
      {"B active, next", {window(1), window(2, true), window(3)}, A::NextWindow, SwitchTarget{2, 3}},
      {"B active, back", {window(1), window(2, true), window(3)}, A::BackWindow, SwitchTarget{2, 1}},
      {"C active, next wraps", {window(1), window(2), window(3, true)}, A::NextWindow, SwitchTarget{3, 1}},
      {"A active, back wraps", {window(1, true), window(2), window(3)}, A::BackWindow, SwitchTarget{1, 3}},
      {"none active, next", {window(1), window(2), window(3)}, A::NextWindow, SwitchTarget{std::nullopt, 1}},
      {"none active, back", {window(1), window(2), window(3)}, A::BackWindow, SwitchTarget{std::nullopt, 1}},
      {"one window, next", {window(7, true)}, A::NextWindow, SwitchTarget{7, 7}},
      {"one window, back", {window(7, true)}, A::BackWindow, SwitchTarget{7, 7}},
      {"two flagged active", {window(1), window(2, true), window(3, true)}, A::NextWindow, SwitchTarget{2, 3}},
      {"no windows", {}, A::NextWindow, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_switch_target(c.ordered, c.action), c.expected) << c.name;
}

// A context over a real bus and runtime with a backend that records activations.
struct SwitchFixture : ::testing::Test {
  testing::ConfigScope config;  // the switch reads the configuration
  std::shared_ptr<runtime::Runtime> rt = runtime::Runtime::build().value();
  std::shared_ptr<testing::FakeSystem> backend = std::make_shared<testing::FakeSystem>();
  std::shared_ptr<WindowEventBus> bus = WindowEventBus::create();
  // The last member is the action sender; leaving it empty means this context has no action
  // channel.
  HotkeyContext context{rt, backend, bus, std::nullopt};

  // This body runs before the members are destroyed, so the runtime is shut down while the bus and
  // backend still exist.
  ~SwitchFixture() override { rt->shutdown(); }

  // Reads the flag from a bus snapshot. An id missing from the registry counts as inactive.
  bool active(std::uint32_t id) {
    for (const auto& w : bus->snapshot_windows())
      if (w.id == id) return w.active;
    return false;
  }
};

// The ids 10, 20 and 30 order as 10, 20, 30, so Next from the active 30 wraps to 10. The switch
// logs a trace with the window count and an info with the action and both ids.
TEST_F(SwitchFixture, NextWrapsInTabOrderActivatesAndReports) {
  LogCapture logs;
  // Stored out of order: with no configured names the tab order is by id.
  ASSERT_TRUE(bus->store_window(window(30, true)));
  ASSERT_TRUE(bus->store_window(window(10)));
  ASSERT_TRUE(bus->store_window(window(20)));

  switch_window(context, HotkeyAction::NextWindow);

  auto shown = backend->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].pid, 10u);
  auto counted = logs.find("Processing window switching");
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].level, Level::Trace);
  EXPECT_EQ(counted[0].field("count"), "3");
  auto switching = logs.find("Switching window focus");
  ASSERT_EQ(switching.size(), 1u);
  EXPECT_EQ(switching[0].level, Level::Info);
  EXPECT_EQ(switching[0].target, "tarvox_tabs::hotkey");
  EXPECT_EQ(switching[0].field("action"), "NextWindow");
  EXPECT_EQ(switching[0].field("prev_id"), "30");
  EXPECT_EQ(switching[0].field("target_id"), "10");
  // The report runs as its own task and moves the active flag in the registry.
  EXPECT_TRUE(wait_until([&] { return active(10) && !active(30); }));
  EXPECT_FALSE(logs.contains("Failed to report focus change"));
}

// With neither 4 nor 5 active, Back targets the first tab in id order, 4, and prev_id is left out
// of the log.
TEST_F(SwitchFixture, WithoutActiveWindowThereIsNoPreviousId) {
  LogCapture logs;
  ASSERT_TRUE(bus->store_window(window(5)));
  ASSERT_TRUE(bus->store_window(window(4)));
  switch_window(context, HotkeyAction::BackWindow);
  auto switching = logs.find("Switching window focus");
  ASSERT_EQ(switching.size(), 1u);
  EXPECT_EQ(switching[0].field("prev_id"), std::nullopt);
  EXPECT_EQ(switching[0].field("target_id"), "4");
  EXPECT_TRUE(wait_until([&] { return active(4); }));
}

// An empty registry still logs the count, 0, but nothing is switched or shown.
TEST_F(SwitchFixture, NoWindowsOnlyCounts) {
  LogCapture logs;
  switch_window(context, HotkeyAction::NextWindow);
  auto counted = logs.find("Processing window switching");
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].field("count"), "0");
  EXPECT_FALSE(logs.contains("Switching window focus"));
  EXPECT_TRUE(backend->shown().empty());
}

// The threadsafe style runs the death test in a fresh process, since the runtime already has
// worker threads. Exit must end that process with status 0 before anything is shown.
TEST_F(SwitchFixture, ExitEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(bus->store_window(window(1, true)));
  EXPECT_EXIT(switch_window(context, HotkeyAction::Exit), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(backend->shown().empty());
}

TEST_F(SwitchFixture, ActionTaskPerformsActionsInOrderUntilTheChannelCloses) {
  ASSERT_TRUE(bus->store_window(window(1, true)));
  ASSERT_TRUE(bus->store_window(window(2)));
  ASSERT_TRUE(bus->store_window(window(3)));
  auto map = std::make_shared<ActionMap>();
  HotkeySystem system{CommandSender{}, map};
  // Gives the action task a context to switch with; without it the actions would be dropped.
  system.context.replace(context);

  auto [tx, rx] = make_action_channel();
  auto done =
      asio::co_spawn(rt->executor(), consume_hotkey_actions(std::move(rx), [&] { return &system; }), asio::use_future);
  ASSERT_TRUE(tx.try_send(HotkeyAction::NextWindow));
  ASSERT_TRUE(wait_until([&] { return active(2); }));  // each switch starts from the reported focus
  ASSERT_TRUE(tx.try_send(HotkeyAction::NextWindow));
  ASSERT_TRUE(wait_until([&] { return active(3); }));
  ASSERT_TRUE(tx.try_send(HotkeyAction::BackWindow));
  // Back from 3 returns to 2, so the backend shows 2, 3, 2 in that order.
  ASSERT_TRUE(wait_until([&] { return backend->shown().size() == 3; }));

  auto shown = backend->shown();
  EXPECT_EQ(shown[0].pid, 2u);
  EXPECT_EQ(shown[1].pid, 3u);
  EXPECT_EQ(shown[2].pid, 2u);
  EXPECT_NE(shown[0].thread, std::this_thread::get_id());  // on a runtime worker

  // Replacing the only sender with an empty one closes the channel, so the task ends and its
  // future becomes ready.
  tx = ActionSender{};
  EXPECT_EQ(done.wait_for(testing::scaled(5s)), std::future_status::ready);
}

// The system's context is empty, so each action is taken off the channel and dropped with no log
// and no window shown.
TEST_F(SwitchFixture, ActionTaskIgnoresActionsWhileTheContextIsEmpty) {
  ASSERT_TRUE(bus->store_window(window(1)));
  LogCapture logs;
  HotkeySystem system{CommandSender{}, std::make_shared<ActionMap>()};
  auto [tx, rx] = make_action_channel();
  auto done =
      asio::co_spawn(rt->executor(), consume_hotkey_actions(std::move(rx), [&] { return &system; }), asio::use_future);
  ASSERT_TRUE(tx.try_send(HotkeyAction::NextWindow));
  tx = ActionSender{};
  ASSERT_EQ(done.wait_for(testing::scaled(5s)), std::future_status::ready);  // the action was taken and dropped
  EXPECT_TRUE(backend->shown().empty());
  EXPECT_TRUE(logs.events().empty());
}

}  // namespace
}  // namespace tarvox
