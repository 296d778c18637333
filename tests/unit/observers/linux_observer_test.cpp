// The X11 observer without an X server: how listings compare, how callbacks
// are called, and a thread that cannot connect.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "observers/linux.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tarvox {
namespace {

// Builds small window tables and remembered state with tab, table and known, then feeds them to
// compare_listings. Each check covers both the ObserverEvent list it returns and the KnownWindows
// it hands back for the next comparison. Each case pairs what was known with a fresh listing, so
// the remembered last active game window decides which WindowActivated, if any, is reported and
// which window it names as left. notify_callbacks is checked on a bare callback list, and a
// LinuxObserver is started with DISPLAY unset so its thread must fail to connect and end by
// itself. tab gives a default title carrying the id when none is passed.
TabInstance tab(std::uint32_t id, bool active = false, std::string title = "") {
  if (title.empty()) title = "Tarvox - Char" + std::to_string(id) + " (S)";
  return TabInstance{id, title, active, std::nullopt};
}

// A repeated id overwrites the earlier entry, since t[x.id] assigns, so the table keeps the last
// tab given for each id.
WindowTable table(std::initializer_list<TabInstance> tabs) {
  WindowTable t;
  for (const auto& x : tabs) t[x.id] = x;
  return t;
}

using observer::WindowActivated;
using observer::WindowCreated;
using observer::WindowDestroyed;

// Passed as the timestamp to compare_listings; every expected event carries it, so an event built
// with another time fails the comparison.
constexpr std::uint64_t kTs = 1234;

// What was known: the last listing and the game window last seen active.
KnownWindows known(std::initializer_list<TabInstance> tabs, std::optional<std::uint32_t> last_active) {
  return KnownWindows{table(tabs), last_active};
}

TEST(CompareListingsTest, ReportsTheDifferences) {
  constexpr auto none = std::nullopt;
  struct Case {
    const char* what;
    KnownWindows known;
    std::vector<TabInstance> listing;
    std::vector<ObserverEvent> expected;
    std::optional<std::uint32_t> last_active_after;
  };
  // Worked example, "the game left has closed": known 1, 2, 3 with 1 last active, listing 2 and 3
  // with 3 active. Window 1 is reported destroyed, and since the remembered window is gone, the
  // activation of 3 names no previous window, leaving 3 as last active. Events come created, then
  // destroyed, then activated.
  const Case cases[] = {
      {"equal listings", known({tab(1), tab(2, true)}, 2), {tab(1), tab(2, true)}, {}, 2},
      {"new and gone",
       known({tab(1), tab(2)}, none),
       {tab(2), tab(3)},
       {WindowCreated{3, tab(3).title, 3, kTs}, WindowDestroyed{1, kTs}},
       none},
      {"game to game", known({tab(1, true), tab(2)}, 1), {tab(1), tab(2, true)}, {WindowActivated{2, 1, kTs}}, 2},
      {"game to non-game", known({tab(1, true), tab(2)}, 1), {tab(1), tab(2)}, {}, 1},
      // The window manager's moment without an active window, or a chat
      // window visited in between: the switch comes from the game left.
      {"non-game to game after a game",
       known({tab(1), tab(2)}, 1),
       {tab(1), tab(2, true)},
       {WindowActivated{2, 1, kTs}},
       2},
      {"non-game to game, no game before",
       known({tab(1), tab(2)}, none),
       {tab(1), tab(2, true)},
       {WindowActivated{2, none, kTs}},
       2},
      {"back to the game left", known({tab(1), tab(2)}, 1), {tab(1, true), tab(2)}, {WindowActivated{1, 1, kTs}}, 1},
      {"the game left has closed",
       known({tab(1), tab(2), tab(3)}, 1),
       {tab(2), tab(3, true)},
       {WindowDestroyed{1, kTs}, WindowActivated{3, none, kTs}},
       3},
      {"the game left closes while none is active",
       known({tab(1), tab(2)}, 1),
       {tab(2)},
       {WindowDestroyed{1, kTs}},
       none},
      {"already active", known({tab(1, true)}, 1), {tab(1, true)}, {}, 1},
      {"new and active at once",
       known({tab(1)}, none),
       {tab(1), tab(2, true)},
       {WindowCreated{2, tab(2).title, 2, kTs}, WindowActivated{2, none, kTs}},
       2},
      {"new and given the focus of another",
       known({tab(1, true)}, 1),
       {tab(1), tab(2, true)},
       {WindowCreated{2, tab(2).title, 2, kTs}, WindowActivated{2, 1, kTs}},
       2},
      {"previous listing empty", known({}, none), {tab(1, true)}, {WindowCreated{1, tab(1).title, 1, kTs}}, 1},
      {"listing failed",
       known({tab(1), tab(2, true)}, 2),
       {},
       {WindowDestroyed{1, kTs}, WindowDestroyed{2, kTs}},
       none},
      {"created before destroyed before activated",
       known({tab(1, true), tab(2)}, 1),
       {tab(2, true), tab(3)},
       {WindowCreated{3, tab(3).title, 3, kTs}, WindowDestroyed{1, kTs}, WindowActivated{2, none, kTs}},
       2},
      {"two windows of one process",
       known({}, none),
       {tab(5, false, "a"), tab(5, false, "b")},
       {WindowCreated{5, "b", 5, kTs}},
       none},
  };
  for (const auto& c : cases) {
    // With false, no change of the active window was seen, so a game window still listed active,
    // as in "already active", yields no event.
    auto changes = compare_listings(c.known, c.listing, kTs, false);
    EXPECT_EQ(changes.events, c.expected) << c.what;
    WindowTable expected_windows;
    // insert_or_assign lets the later of two entries with one id win, matching "two windows of one
    // process", where only title b is reported and kept.
    for (const auto& t : c.listing) expected_windows.insert_or_assign(t.id, t);
    // The returned state must hold exactly the new listing, so an empty listing, as in "listing
    // failed", forgets every window and the last active game window.
    EXPECT_EQ(changes.current, (KnownWindows{expected_windows, c.last_active_after})) << c.what;
  }
}

// After a change of the active window, the game window listed active is
// reported even when it was active before: a switch may have gone elsewhere
// and come back in between, unseen, while the bus holds what it reported.
TEST(CompareListingsTest, AChangeOfTheActiveWindowReportsTheActiveGameWindowAgain) {
  struct Case {
    const char* what;
    KnownWindows known;
    std::vector<TabInstance> listing;
    std::vector<ObserverEvent> expected;
  };
  // With true, "back where it was" reports window 1 again though known held it active, whereas the
  // same listing passed with false in "already active" reports nothing; with no game window listed
  // active there is still nothing to report.
  const Case cases[] = {
      {"back where it was", known({tab(1, true), tab(2)}, 1), {tab(1, true), tab(2)}, {WindowActivated{1, 1, kTs}}},
      {"moved on", known({tab(1, true), tab(2)}, 1), {tab(1), tab(2, true)}, {WindowActivated{2, 1, kTs}}},
      {"no game window active", known({tab(1, true), tab(2)}, 1), {tab(1), tab(2)}, {}},
      {"previous listing empty", known({}, std::nullopt), {tab(1, true)}, {WindowCreated{1, tab(1).title, 1, kTs}}},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_listings(c.known, c.listing, kTs, true).events, c.expected) << c.what;
}

TEST(NotifyCallbacksTest, EachCallbackGetsItsOwnCopyInRegistrationOrder) {
  LinuxObserver::Callbacks callbacks;
  std::vector<std::string> calls;
  // The callback takes its event by value, so the change to its title below stays in its own copy
  // and the second callback still sees "t".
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
  // With DISPLAY unset, the X11 connection cannot be opened, which is what the observer thread
  // below has to survive.
  logging::LogCapture logs;
  LinuxObserver observer;
  // initialize succeeds without a server and leaves the observer not observing until
  // start_observing is called.
  EXPECT_TRUE(observer.initialize());
  EXPECT_FALSE(observer.is_observing());
  bool called = false;
  observer.register_callback([&](ObserverEvent) { called = true; });

  // start_observing itself reports success; the connect failure surfaces only later, from the
  // thread, as a Warn on the observer target.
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
  // The thread clears the observing state by itself after the warning, so the test waits for it
  // instead of asserting at once.
  EXPECT_TRUE(testing::wait_until([&] { return !observer.is_observing(); }));
  EXPECT_FALSE(logs.contains("Linux X11 observer started"));
  EXPECT_FALSE(logs.contains("Linux X11 observer stopped"));
  EXPECT_FALSE(called);
  // Queries on an observer that never connected give an empty listing and no window rather than an
  // error.
  EXPECT_TRUE(observer.get_windows()->empty());
  EXPECT_EQ(*observer.get_window(1), std::nullopt);
  // Stopping and cleanup still succeed after the thread has already ended.
  EXPECT_TRUE(observer.stop_observing());
  EXPECT_TRUE(observer.cleanup());
}

}  // namespace
}  // namespace tarvox
