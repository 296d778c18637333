/*
 * Unit tests for update(), fed mostly with bus events through a fixture that holds a fake system,
 * a freshly created event bus and a TarvoxTabs state sharing both. send() runs the task that
 * update() returns and collects its effects (commands, follow-up messages, queries), and the tests
 * then check the tab list, bar width, fingerprint, resize commands and captured log lines. SetUp
 * saves the tab order Zed, Amy, so every ordering check depends on it. Tests that rely on
 * reconcile or focus reports store windows in the bus registry first, because the handlers read
 * it.
 */
#include "views/update.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/bus.hpp"
#include "models/config.hpp"
#include "support/bus_peer.hpp"
#include "support/config_scope.hpp"
#include "support/fake_system.hpp"
#include "support/log_capture.hpp"
#include "support/task_runner.hpp"
#include "views/app.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

using logging::Level;
using logging::LogCapture;
using Effects = testing::TaskEffects<Message>;
using testing::FakeSystem;

// Builds a tab whose title follows the named form "Tarvox - <name> (Server)" or is bare "Tarvox"
// when unnamed; for example, tab(20, "Amy") gives id 20, title "Tarvox - Amy (Server)", inactive.
TabInstance tab(std::uint32_t id, std::optional<std::string> name = std::nullopt, bool active = false) {
  std::string title = name ? "Tarvox - " + *name + " (Server)" : "Tarvox";
  return {id, std::move(title), active, std::move(name)};
}

// Ids in display order, so comparing them checks the order as well as which tabs are there.
std::vector<std::uint32_t> ids(const std::vector<TabInstance>& tabs) {
  std::vector<std::uint32_t> out;
  for (const auto& t : tabs) out.push_back(t.id);
  return out;
}

// Active flags in display order, one per tab.
std::vector<bool> flags(const std::vector<TabInstance>& tabs) {
  std::vector<bool> out;
  for (const auto& t : tabs) out.push_back(t.active);
  return out;
}

// Wraps an event the way the bus subscription delivers it to update().
Message bus_event(WindowEvent e) { return msg::BusEvent{std::move(e)}; }

// The one resize a task asks for, if any.
std::optional<ui::Size> resized(const Effects& fx) {
  // Zero commands or more than one both give nullopt, so comparing the result to a Size also
  // checks that the resize is the task's only command.
  if (fx.commands.size() != 1) return std::nullopt;
  const auto* r = std::get_if<ui::command::Resize>(&fx.commands[0]);
  if (!r) return std::nullopt;
  // A wrong window id is reported, but the size is still returned so the size check runs too.
  EXPECT_EQ(r->id, ui::WindowId{1});
  return r->size;
}

class Update : public ::testing::Test {
 protected:
  // The saved order Zed then Amy is written before any message is sent, so tests expect named tabs
  // ordered by it and unnamed tabs after.
  void SetUp() override {
    Config config = get_config();
    config.tabs_order = {"Zed", "Amy"};
    set_config(config);
    state.system = system;
    state.bus = bus;
  }

  // Runs the whole task, so its commands and follow-up messages are all visible to the caller.
  Effects send(Message m) { return testing::run_task(update(state, std::move(m))); }

  // Declared first, so it is constructed before, and destroyed after, the other members.
  testing::ConfigScope home;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<WindowEventBus> bus = WindowEventBus::create();
  TarvoxTabs state;
};

// Detections arrive as 30, 20, 10, yet the list ends as Zed (10), Amy (20), then the unnamed 30.
TEST_F(Update, WindowDetectedAddsOrdersAndResizes) {
  LogCapture capture;
  auto fx = send(bus_event(events::WindowDetected{tab(30), 1}));
  fx = send(bus_event(events::WindowDetected{tab(20, "Amy"), 2}));
  fx = send(bus_event(events::WindowDetected{tab(10, "Zed", true), 3}));

  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{10, 20, 30}));  // configured names first
  EXPECT_TRUE(state.tabs[0].active);                                     // taken as received
  // Three tabs give 129.5; other tests expect 94.5 for two and 164.5 for four, so each tab adds
  // 35.
  EXPECT_EQ(state.bar_width, 129.5f);
  EXPECT_EQ(state.fingerprint, layout_fingerprint(state));
  EXPECT_EQ(resized(fx), (ui::Size{129.5f, 37.0f}));

  // Every event is logged whole first; the add names no title at INFO.
  const auto events = capture.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].level, Level::Info);
  // rfind with position 0 is a prefix test: the first logged line starts with the whole first
  // event.
  EXPECT_EQ(events[0].message.rfind("Window event received: WindowDetected { instance: TabInstance { id: 30", 0), 0u);
  ASSERT_TRUE(capture.contains("Window detected: 'Tarvox - Zed (Server)' (ID: 10)"));
  // The window's title reaches the log only at DEBUG; the INFO line below shows it as
  // '<redacted>'.
  EXPECT_EQ(capture.find("Window detected: 'Tarvox - Zed (Server)' (ID: 10)")[0].level, Level::Debug);
  const auto added = capture.find("Added new window: '<redacted>' (ID: 10)");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].level, Level::Info);
  EXPECT_EQ(added[0].target, "tarvox_tabs::gui");
  EXPECT_TRUE(added[0].fields.empty());
}

// The initial list and the bus stream race: a list copied before an event
// the GUI has already handled must not take that event's tab away again. The
// order is the registry's, whatever the wall clock does meanwhile.
TEST_F(Update, AWindowListCopiedBeforeAnEventAlreadyHandledIsReadAgainOnce) {
  // Subscribed before store_window so the WindowDetected that the store publishes can be read
  // back.
  auto rx = bus->subscribe();
  ASSERT_TRUE(rx);
  // Pops the next published item and expects it to be a window event.
  const auto published = [&] {
    auto item = rx->try_recv();
    EXPECT_TRUE(item && std::holds_alternative<WindowEvent>(*item));
    return std::get<WindowEvent>(*item);
  };
  // The list carries the copy's sequence number with a caller-chosen timestamp, so the tests can
  // set the clock against the sequence.
  const auto list_of = [](const WindowEventBus::NumberedWindows& copy, std::uint64_t timestamp) {
    return bus_event(events::WindowListRefreshed{copy.windows, timestamp, copy.sequence});
  };
  // An hour in nanoseconds.
  constexpr std::uint64_t kHour = 3'600'000'000'000;

  const auto copied = bus->get_all_windows_numbered();  // empty, before the window came
  ASSERT_TRUE(bus->store_window(tab(7, "Amy")));
  WindowEvent detected = published();
  // Stamped an hour ahead: the clock is stepped back after it.
  const std::uint64_t event_time = std::get<events::WindowDetected>(detected).timestamp + kHour;
  std::get<events::WindowDetected>(detected).timestamp = event_time;
  send(bus_event(std::move(detected)));
  ASSERT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{7}));

  // Stamped after the event, so a timestamp comparison alone would accept this stale list; tab 7
  // must survive it.
  auto fx = send(list_of(copied, event_time + 1));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{7}));
  // It is read again, and the new copy holds the window...
  ASSERT_EQ(fx.messages.size(), 1u);
  const auto* again = std::get_if<msg::BusEvent>(&fx.messages[0]);
  ASSERT_NE(again, nullptr);
  auto* list = std::get_if<events::WindowListRefreshed>(&std::get<msg::BusEvent>(fx.messages[0]).event);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ids(list->instances), (std::vector<std::uint32_t>{7}));
  // ...and applied, though its clock reads earlier than the event's.
  ASSERT_LT(list->timestamp, event_time);
  // The re-read list brings no further re-read, so the list is fetched again only once.
  EXPECT_TRUE(send(fx.messages[0]).messages.empty());
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{7}));

  // A list copied after every event handled is applied as it is.
  ASSERT_TRUE(bus->window_closed(7));
  send(bus_event(published()));
  // A timestamp of 1, far below event_time, is still applied: the sequence decides, not the clock.
  EXPECT_TRUE(send(list_of(bus->get_all_windows_numbered(), 1)).messages.empty());
  EXPECT_TRUE(state.tabs.empty());
}

TEST_F(Update, WindowDetectedForAKnownIdChangesNothing) {
  state.tabs = {tab(1), tab(2)};
  // Only 1 is stored, so a reconcile would drop tab 2; its survival shows that none ran.
  ASSERT_TRUE(bus->store_window(tab(1)));  // 2 is stale, but no reconcile for a duplicate
  // The check after the send shows that the handler left the fingerprint alone for a duplicate.
  state.fingerprint = 77;
  LogCapture capture;
  const auto fx = send(bus_event(events::WindowDetected{tab(2, "Amy"), 1}));
  EXPECT_TRUE(fx.empty());
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 2}));
  // The duplicate's name "Amy" is not copied onto the existing tab.
  EXPECT_FALSE(state.tabs[1].char_name);
  EXPECT_EQ(state.fingerprint, 77u);
  EXPECT_TRUE(capture.contains("Window already exists in UI: ID 2"));
}

TEST_F(Update, WindowDetectedDropsTabsTheRegistryNoLongerHas) {
  state.tabs = {tab(1), tab(2), tab(3), tab(5)};
  ASSERT_TRUE(bus->store_window(tab(1)));
  ASSERT_TRUE(bus->store_window(tab(3)));
  LogCapture capture;
  // 4 itself is not in the registry and is added all the same.
  const auto fx = send(bus_event(events::WindowDetected{tab(4), 1}));
  // Tabs 2 and 5 are missing from the registry and go; the new tab 4 stays, leaving three tabs at
  // width 129.5.
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_TRUE(capture.contains("Removing 2 stale instance(s) on WindowDetected reconcile: [2, 5]"));
  EXPECT_EQ(resized(fx), (ui::Size{129.5f, 37.0f}));
}

TEST_F(Update, NoReconcileWhileTheRegistryIsBusyOrEmpty) {
  // Empty registry: nothing can be told stale.
  state.tabs = {tab(1), tab(2)};
  // With nothing stored, tab 3 is simply appended.
  send(bus_event(events::WindowDetected{tab(3), 1}));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 2, 3}));

  // Write-locked registry: the snapshot is empty, the tab is still added at once.
  ASSERT_TRUE(bus->store_window(tab(9)));
  LogCapture capture;
  {
    // Holding the registry's write lock makes the handler's snapshot come back empty while it
    // runs.
    std::unique_lock writer(WindowEventBusTestPeer::lock(*bus));
    send(bus_event(events::WindowDetected{tab(4), 2}));
  }
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(state.bar_width, 164.5f);
  // No log line may mention stale tabs, which shows no reconcile was attempted.
  for (const auto& e : capture.events()) EXPECT_EQ(e.message.find("stale"), std::string::npos) << e.message;
}

TEST_F(Update, WindowClosed) {
  state.tabs = {tab(1), tab(2), tab(3)};
  state.bar_width = 129.5f;
  LogCapture capture;
  // The count logged is taken before removal (3), and two tabs are left, giving width 94.5.
  auto fx = send(bus_event(events::WindowClosed{2, 1}));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(resized(fx), (ui::Size{94.5f, 37.0f}));
  EXPECT_EQ(state.fingerprint, layout_fingerprint(state));
  EXPECT_TRUE(capture.contains("Window closed: ID 2 - Current instances: 3"));
  EXPECT_TRUE(capture.contains("Removed window: '<redacted>' (ID: 2)"));

  // An unknown id: the unchanged count, the DEBUG line, no task.
  const auto before = state.fingerprint;
  // An id the UI lacks leaves tabs, fingerprint and task untouched.
  fx = send(bus_event(events::WindowClosed{7, 2}));
  EXPECT_TRUE(fx.empty());
  EXPECT_EQ(state.fingerprint, before);
  EXPECT_TRUE(capture.contains("Window closed: ID 7 - Current instances: 2"));
  ASSERT_TRUE(capture.contains("Window ID 7 not found in UI instances"));
  EXPECT_EQ(capture.find("Window ID 7 not found in UI instances")[0].level, Level::Debug);
}

TEST_F(Update, FocusChangedLeavesTheCurrentTabTheOnlyActiveOne) {
  struct Case {
    const char* what;
    std::vector<bool> before;
    std::optional<std::uint32_t> previous;
    std::uint32_t current;
    std::vector<bool> after;
    bool not_in_ui;
  };
  // Tabs 1, 2, 3.
  const Case cases[] = {
      {"plain move", {true, false, false}, 1, 2, {false, true, false}, false},
      {"a flag left elsewhere clears too", {true, false, true}, 1, 2, {false, true, false}, false},
      {"the same tab as previous and current stays", {false, true, false}, 2, 2, {false, true, false}, false},
      {"a target not in the UI still clears the others", {true, false, false}, 1, 99, {false, false, false}, true},
      {"no previous: the one active clears", {true, false, false}, std::nullopt, 3, {false, false, true}, false},
      {"already so: nothing changes", {false, false, true}, 1, 3, {false, false, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state.tabs = {tab(1, std::nullopt, c.before[0]), tab(2, std::nullopt, c.before[1]),
                  tab(3, std::nullopt, c.before[2])};
    // Aligned with the starting flags, so the check below sees only what the event changed.
    state.fingerprint = layout_fingerprint(state);
    const auto old_fingerprint = state.fingerprint;
    LogCapture capture;
    const auto fx = send(bus_event(events::FocusChanged{c.previous, c.current, 1}));
    EXPECT_TRUE(fx.empty());  // the size does not change
    EXPECT_EQ(flags(state.tabs), c.after);
    // The not-in-UI line appears exactly for the case whose target (99) is absent.
    EXPECT_EQ(capture.contains(fmt::format("Focus target {} not in UI yet", c.current)), c.not_in_ui);
    EXPECT_TRUE(capture.contains(fmt::format("Focus changed to window ID: {}", c.current)));
    // The fingerprint moves exactly when the active flags move.
    EXPECT_EQ(state.fingerprint == old_fingerprint, c.before == c.after);
    EXPECT_EQ(state.fingerprint, layout_fingerprint(state));
  }
}

TEST_F(Update, TitleChanged) {
  state.tabs = {tab(1, "Amy"), tab(2, "Bob")};
  // With the panel open, the resize includes it: width 270 and height 420 plus the bar's 37.
  state.settings.open = true;
  LogCapture capture;
  // A title that names no character clears the name; the open panel loses a row.
  auto fx = send(bus_event(events::TitleChanged{1, "Tarvox - Amy (Server)", "Tarvox", 1}));
  EXPECT_EQ(state.tabs[0].title, "Tarvox");
  EXPECT_FALSE(state.tabs[0].char_name);
  EXPECT_EQ(state.fingerprint, layout_fingerprint(state));
  EXPECT_EQ(resized(fx), (ui::Size{270.0f, 420.0f + 37.0f}));
  // Both the old and the new title are redacted in these lines.
  EXPECT_TRUE(capture.contains("📝 Window 1 title changed: '<redacted>' → '<redacted>'"));
  EXPECT_TRUE(capture.contains("Updated instance 1 with new title: '<redacted>'"));

  fx = send(bus_event(events::TitleChanged{2, "x", "Tarvox - Bobby (Server)", 2}));
  EXPECT_EQ(state.tabs[1].char_name, "Bobby");
  EXPECT_TRUE(resized(fx));

  // A title for an unknown window changes nothing and only logs.
  fx = send(bus_event(events::TitleChanged{5, "x", "Tarvox - Cy (Server)", 3}));
  EXPECT_TRUE(fx.empty());
  EXPECT_TRUE(capture.contains("TitleChanged for window 5 not in UI (bus will synthesize WindowDetected if needed)"));
}

// Clients log in after the bar has started: two at their login screen, then
// named in the order Amy, Zed, against the saved order Zed, Amy.
TEST_F(Update, ATitleThatNamesTheCharacterPutsItsTabInTheSavedOrder) {
  state.tabs = {tab(1), tab(2)};
  // Width and fingerprint start consistent with two tabs, so the later comparison reflects only
  // the reorder.
  state.bar_width = bar_width_for(2);
  state.fingerprint = layout_fingerprint(state);
  // Amy alone is named; the order stays 1, 2.
  send(bus_event(events::TitleChanged{1, "Tarvox", "Tarvox - Amy (Server)", 1}));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 2}));
  const auto before = state.fingerprint;
  // Naming Zed moves tab 2 ahead of tab 1, per the saved order, so the fingerprint changes and a
  // two-tab resize (94.5) is asked for.
  const auto fx = send(bus_event(events::TitleChanged{2, "Tarvox", "Tarvox - Zed (Server)", 2}));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{2, 1}));
  EXPECT_NE(state.fingerprint, before);
  EXPECT_EQ(resized(fx), (ui::Size{94.5f, 37.0f}));
}

TEST_F(Update, TitleChangeKeepingTheNameKeepsTheFingerprint) {
  state.tabs = {tab(1, "Amy")};
  state.fingerprint = layout_fingerprint(state);
  const auto before = state.fingerprint;
  // The title's form differs from the helper's, yet the name stays Amy and the layout is
  // unchanged.
  const auto fx = send(bus_event(events::TitleChanged{1, "old", "Amy - Tarvox 3.0 - Release", 1}));
  EXPECT_EQ(state.tabs[0].char_name, "Amy");
  EXPECT_EQ(state.fingerprint, before);
  EXPECT_TRUE(resized(fx));  // asked for whether or not the layout changed
}

TEST_F(Update, LogOnlyEvents) {
  struct Case {
    WindowEvent event;
    Level level;
    std::string line;
  };
  const Case cases[] = {
      {events::RefreshRequested{}, Level::Info,
       "Refresh requested (legacy) - reactive system handles updates automatically"},
      {events::ShowWindowRequested{42}, Level::Info, "Show window requested: ID 42"},
      {events::WindowShown{42, 1}, Level::Info, "Window 42 shown successfully"},
      {events::ShowWindowFailed{42, "no such window"}, Level::Error, "Failed to show window 42: no such window"},
      {events::TabOrderChanged{{1, 2}, {3, 1, 2}}, Level::Info, "Tab order changed: [3, 1, 2]"},
      {events::SystemError{"listing", "boom", 1}, Level::Error, "System error during listing: boom"},
  };
  // A single tab lets each case confirm that the event leaves the list alone.
  state.tabs = {tab(1)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture capture;
    const auto fx = send(bus_event(c.event));
    EXPECT_TRUE(fx.empty());
    // Each event is first logged whole through its debug text.
    EXPECT_TRUE(capture.contains("Window event received: " + debug_text(c.event)));
    const auto found = capture.find(c.line);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level, c.level);
    EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1}));
  }
  EXPECT_EQ(system->shown_pids(), (std::vector<std::uint32_t>{42}));  // only the show request shows

  LogCapture capture;
  // A bus error produces exactly one ERROR line, prefixed "Event bus error: ", and no task
  // effects.
  EXPECT_TRUE(send(msg::BusError{"Subscription failed: Subscriber limit exceeded"}).empty());
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].level, Level::Error);
  EXPECT_EQ(capture.events()[0].message, "Event bus error: Subscription failed: Subscriber limit exceeded");
  EXPECT_TRUE(send(msg::TaskDone{}).empty());
}

TEST_F(Update, WindowMovedWritesThePositionTextsOnlyWhileThePanelIsOpen) {
  state.settings.draft.x = "5";
  state.settings.draft.y = "6";
  // With the panel closed, the draft texts keep their old values.
  EXPECT_TRUE(send(msg::WindowMoved{100, 200}).empty());
  EXPECT_EQ(state.settings.draft.x, "5");

  state.settings.open = true;
  struct Case {
    float value;
    const char* text;
  };
  // Values are truncated toward zero (-3.9 gives -3, 12.7 gives 12) and clamped to the 32-bit
  // signed range; NaN gives 0 and infinity gives the maximum.
  const Case cases[] = {
      {1e10f, "2147483647"},
      {-1e10f, "-2147483648"},
      {-3.9f, "-3"},
      {12.7f, "12"},
      {0.0f, "0"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(send(msg::WindowMoved{c.value, c.value}).empty());
    EXPECT_EQ(state.settings.draft.x, c.text) << c.value;
    EXPECT_EQ(state.settings.draft.y, c.text) << c.value;
  }
  // x and y are converted independently: 3.5 truncates while -1e10 clamps.
  EXPECT_TRUE(send(msg::WindowMoved{3.5f, -1e10f}).empty());
  EXPECT_EQ(state.settings.draft.x, "3");
  EXPECT_EQ(state.settings.draft.y, "-2147483648");
}

TEST_F(Update, DragStartsAMoveOfTheWindow) {
  // Before the window id is known: the oldest-window query finds it.
  auto fx = testing::run_task(update(state, msg::DragStarted{}), ui::WindowId{4});
  EXPECT_EQ(fx.queries, 1);
  ASSERT_EQ(fx.commands.size(), 1u);
  EXPECT_EQ(std::get<ui::command::StartDrag>(fx.commands[0]).id, ui::WindowId{4});
  EXPECT_FALSE(state.main_window_id);  // not stored by this path

  // No window at all: nothing happens.
  fx = testing::run_task(update(state, msg::DragStarted{}), std::nullopt);
  EXPECT_EQ(fx.queries, 1);
  EXPECT_TRUE(fx.commands.empty());

  // Once stored, the id is used with no query: the drag targets 9, not the 4 the query would give.
  EXPECT_TRUE(send(msg::WindowIdReceived{ui::WindowId{9}}).empty());
  EXPECT_EQ(state.main_window_id, ui::WindowId{9});
  fx = testing::run_task(update(state, msg::DragStarted{}), ui::WindowId{4});
  EXPECT_EQ(fx.queries, 0);
  ASSERT_EQ(fx.commands.size(), 1u);
  EXPECT_EQ(std::get<ui::command::StartDrag>(fx.commands[0]).id, ui::WindowId{9});

  // An empty id clears the stored one, so the next drag queries again.
  send(msg::WindowIdReceived{std::nullopt});
  EXPECT_FALSE(state.main_window_id);
}

TEST_F(Update, TabClickShowsTheWindowAndReportsTheFocus) {
  // Two tabs flagged active, so the click must clear more than one.
  state.tabs = {tab(1), tab(2, std::nullopt, true), tab(3, std::nullopt, true)};
  // The registry marks only 2 active, unlike the UI.
  ASSERT_TRUE(bus->store_window(tab(2, std::nullopt, true)));
  ASSERT_TRUE(bus->store_window(tab(3)));
  auto rx = bus->subscribe();
  ASSERT_TRUE(rx);

  LogCapture capture;
  const auto fx = send(msg::TabClicked{3});
  EXPECT_EQ(system->shown_pids(), (std::vector<std::uint32_t>{3}));
  EXPECT_TRUE(capture.contains("Tab clicked: 3"));
  ASSERT_EQ(fx.messages.size(), 1u);
  // The click's only follow-up message is TaskDone.
  EXPECT_TRUE(std::holds_alternative<msg::TaskDone>(fx.messages[0]));
  // The flags wait for the FocusChanged that comes back over the bus.
  EXPECT_EQ(flags(state.tabs), (std::vector<bool>{false, true, true}));

  auto item = rx->try_recv();
  ASSERT_TRUE(item);
  const auto& event = std::get<WindowEvent>(*item);
  const auto& focus = std::get<events::FocusChanged>(event);
  EXPECT_EQ(focus.previous_id, 2u);  // the first active tab in display order
  EXPECT_EQ(focus.current_id, 3u);
  const auto windows = bus->snapshot_windows();
  // In the registry, only the clicked window is active afterwards.
  for (const auto& w : windows) EXPECT_EQ(w.active, w.id == 3) << w.id;

  // Feeding back the published event applies the flags, leaving tab 3 the only active one.
  send(bus_event(event));
  EXPECT_EQ(flags(state.tabs), (std::vector<bool>{false, false, true}));
}

}  // namespace
}  // namespace tarvox
