// The X11 observer without an X server: how listings compare, how callbacks
// are called, and a thread that cannot connect.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "logging/capture.hpp"
#include "observers/linux.hpp"
#include "support/wait.hpp"

namespace tarvox {
namespace {

TabInstance tab(std::uint32_t id, bool active = false, std::string title = "") {
  if (title.empty()) title = "Tarvox - Char" + std::to_string(id) + " (S)";
  return TabInstance{id, title, active, std::nullopt};
}

WindowTable table(std::initializer_list<TabInstance> tabs) {
  WindowTable t;
  for (const auto& x : tabs) t[x.id] = x;
  return t;
}

using observer::WindowActivated;
using observer::WindowCreated;
using observer::WindowDestroyed;

constexpr std::uint64_t kTs = 1234;

TEST(CompareListingsTest, ReportsTheDifferences) {
  struct Case {
    const char* what;
    WindowTable known;
    std::vector<TabInstance> listing;
    std::vector<ObserverEvent> expected;
  };
  const Case cases[] = {
      {"equal listings", table({tab(1), tab(2, true)}), {tab(1), tab(2, true)}, {}},
      {"new and gone",
       table({tab(1), tab(2)}),
       {tab(2), tab(3)},
       {WindowCreated{3, tab(3).title, 3, kTs}, WindowDestroyed{1, kTs}}},
      {"game to game", table({tab(1, true), tab(2)}), {tab(1), tab(2, true)}, {WindowActivated{2, 1, kTs}}},
      {"non-game to game", table({tab(1), tab(2)}), {tab(1), tab(2, true)}, {WindowActivated{2, std::nullopt, kTs}}},
      {"game to non-game", table({tab(1, true), tab(2)}), {tab(1), tab(2)}, {}},
      {"already active", table({tab(1, true)}), {tab(1, true)}, {}},
      {"new and active at once",
       table({tab(1)}),
       {tab(1), tab(2, true)},
       {WindowCreated{2, tab(2).title, 2, kTs}, WindowActivated{2, std::nullopt, kTs}}},
      {"new and given the focus of another",
       table({tab(1, true)}),
       {tab(1), tab(2, true)},
       {WindowCreated{2, tab(2).title, 2, kTs}, WindowActivated{2, 1, kTs}}},
      {"previous listing empty", table({}), {tab(1, true)}, {WindowCreated{1, tab(1).title, 1, kTs}}},
      {"listing failed", table({tab(1), tab(2, true)}), {}, {WindowDestroyed{1, kTs}, WindowDestroyed{2, kTs}}},
      {"created before destroyed before activated",
       table({tab(1, true), tab(2)}),
       {tab(2, true), tab(3)},
       {WindowCreated{3, tab(3).title, 3, kTs}, WindowDestroyed{1, kTs}, WindowActivated{2, 1, kTs}}},
      {"two windows of one process",
       table({}),
       {tab(5, false, "a"), tab(5, false, "b")},
       {WindowCreated{5, "b", 5, kTs}}},
  };
  for (const auto& c : cases) {
    auto changes = compare_listings(c.known, c.listing, kTs);
    EXPECT_EQ(changes.events, c.expected) << c.what;
    WindowTable expected_current;
    for (const auto& t : c.listing) expected_current.insert_or_assign(t.id, t);
    EXPECT_EQ(changes.current, expected_current) << c.what;
  }
}

TEST(NotifyCallbacksTest, EachCallbackGetsItsOwnCopyInRegistrationOrder) {
  LinuxObserver::Callbacks callbacks;
  std::vector<std::string> calls;
  callbacks.list.emplace_back([&](ObserverEvent e) {
    auto& created = std::get<WindowCreated>(e);
    calls.push_back("first:" + created.title);
    created.title = "changed by the first";
  });
  callbacks.list.emplace_back([&](ObserverEvent e) { calls.push_back("second:" + std::get<WindowCreated>(e).title); });
  notify_callbacks(callbacks, WindowCreated{1, "t", 1, kTs});
  EXPECT_EQ(calls, (std::vector<std::string>{"first:t", "second:t"}));
}

TEST(LinuxObserverTest, WithoutAServerTheThreadWarnsAndStopsObserving) {
  ::unsetenv("DISPLAY");
  logging::LogCapture logs;
  LinuxObserver observer;
  EXPECT_TRUE(observer.initialize());
  EXPECT_FALSE(observer.is_observing());
  bool called = false;
  observer.register_callback([&](ObserverEvent) { called = true; });

  ASSERT_TRUE(observer.start_observing());
  auto warned = [&] {
    for (const auto& e : logs.events()) {
      if (e.level == logging::Level::Warn && e.target == "tarvox_tabs::observer" &&
          e.message.starts_with("Linux X11 connect failed: ") && e.message.ends_with(" — falling back to no observer"))
        return true;
    }
    return false;
  };
  ASSERT_TRUE(testing::wait_until(warned));
  EXPECT_TRUE(testing::wait_until([&] { return !observer.is_observing(); }));
  EXPECT_FALSE(logs.contains("Linux X11 observer started"));
  EXPECT_FALSE(logs.contains("Linux X11 observer stopped"));
  EXPECT_FALSE(called);
  EXPECT_TRUE(observer.get_windows()->empty());
  EXPECT_EQ(*observer.get_window(1), std::nullopt);
  EXPECT_TRUE(observer.stop_observing());
  EXPECT_TRUE(observer.cleanup());
}

}  // namespace
}  // namespace tarvox
