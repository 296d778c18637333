// The window manager is replaced under the running program (openbox
// --replace): once the new one is up, windows are tracked again, a click
// activates, and the global hotkeys switch windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(WindowManagerReplaced, TrackingActivationAndHotkeysWorkWithTheNewOne) {
  XSession session;
  std::vector<FakeClient> clients;
  for (int i = 0; i < 2; ++i) clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));
  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  ASSERT_TRUE(app.shows_tabs(2)) << app.out();

  session.replace_window_manager();

  // Tracking: a client that opens and one that closes change the bar.
  clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));
  EXPECT_TRUE(app.shows_tabs(3)) << app.out();
  ASSERT_TRUE(clients.front().quit());
  clients.erase(clients.begin());
  EXPECT_TRUE(app.shows_tabs(2)) << app.out();

  // Tabs are ordered by process id (no configured order).
  std::ranges::sort(clients, {}, [](const FakeClient& c) { return c.pid(); });

  // Activation: a click on each tab makes its client active.
  for (std::size_t i : {1u, 0u}) {
    ASSERT_TRUE(app.click_tab(i));
    EXPECT_TRUE(wait_until([&] { return session.active_window() == clients[i].window(); })) << "tab " << i;
  }
  // The switch from the hotkey starts from the focus the bus holds: wait
  // until the last click's change has come back to the bar.
  ASSERT_TRUE(wait_until([&] {
    return app.out().find("current_id: " + std::to_string(clients[0].pid())) != std::string::npos;
  })) << app.out();

  // Hotkeys: the next window, then back.
  ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
  EXPECT_TRUE(wait_until([&] { return session.active_window() == clients[1].window(); })) << app.out();
  ASSERT_TRUE(wait_until([&] { return count_of(app.out(), "current_id: " + std::to_string(clients[1].pid())) >= 2; }))
      << app.out();
  ASSERT_TRUE(app.xdotool({"key", "alt+shift+2"}));
  EXPECT_TRUE(wait_until([&] { return session.active_window() == clients[0].window(); })) << app.out();
  EXPECT_TRUE(app.process().running());
}

}  // namespace
}  // namespace tarvox::testing
