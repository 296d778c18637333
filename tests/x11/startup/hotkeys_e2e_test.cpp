// The global hotkeys of the real program: Alt+Shift+1 and Alt+Shift+2 cycle
// the game windows in tab order, with NumLock on; Alt+Shift+C ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include "models/hotkey.hpp"
#include "platform/x11/reply.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(HotkeysEndToEnd, NextAndBackCycleTheGameWindowsAndExitEndsTheProgram) {
  XSession session;
  std::vector<FakeClient> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));

  // Up once the hotkeys are grabbed; the bus's debug lines tell when the bar
  // has subscribed.
  const auto hotkeys = [](RunningApp& running) { return count_of(running.out(), "Registered hotkey") == 3; };
  RunningApp app(session,
                 {.env = {{"TARVOX_TABS_LOG", "info,tarvox_tabs::events=debug"}}, .name = "app", .up = hotkeys});
  ASSERT_TRUE(app.up()) << app.out();
  // The modifiers read as the list they are, not as a quoted text.
  EXPECT_EQ(count_of(app.out(), R"(Registered hotkey key=1 modifiers=["ALT", "SHIFT"] action=NextWindow)"), 1u)
      << app.out();
  // Focus changes published before the bar subscribes never reach its log.
  ASSERT_TRUE(wait_until([&] { return count_of(app.out(), "New subscriber added to bus") == 1; }, 30s)) << app.out();

  // The bar's window maps a moment later and the window manager focuses it:
  // let that happen before the first press, or it takes the focus back.
  ASSERT_TRUE(wait_until([&] { return app.window() != XCB_WINDOW_NONE; }, 30s));
  wait_until([&] { return session.active_window() == app.window(); }, 2s);

  ASSERT_TRUE(app.xdotool({"key", "Num_Lock"}));
  ASSERT_TRUE(wait_until([&] {
    auto reply = x11::wait_reply(xcb_query_pointer_reply, session.connection(),
                                 xcb_query_pointer(session.connection(), session.root()));
    return reply && (reply->mask & XCB_MOD_MASK_2) != 0;
  }));

  // No configured names: the tab order is by process id.
  std::vector<std::uint32_t> order;
  for (auto& c : clients) order.push_back(static_cast<std::uint32_t>(c.pid()));
  std::sort(order.begin(), order.end());
  auto active_position = [&]() -> std::optional<std::size_t> {
    auto active = session.active_window();
    for (std::size_t i = 0; i < order.size(); ++i)
      if (active && session.find_window_by_pid(order[i]) == active) return i;
    return std::nullopt;
  };

  // Where the first press lands depends on which window the bar found
  // active; from there each press moves one step, wrapping at both ends.
  // Some window is active before the press already (the window manager
  // focuses new ones): wait for the window the switch chose instead.
  ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
  std::optional<std::size_t> first;
  ASSERT_TRUE(wait_until([&] {
    const auto pid = first_switch_target(app.out());
    if (!pid) return false;
    const auto it = std::find(order.begin(), order.end(), *pid);
    first = it == order.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - order.begin()));
    return first.has_value() && active_position() == first;
  })) << app.out();
  std::size_t current = *first;
  std::string_view last_keys = "alt+shift+1";

  struct Step {
    const char* keys;
    int move;
  };
  const Step steps[] = {{"alt+shift+1", +1}, {"alt+shift+1", +1}, {"alt+shift+1", +1},
                        {"alt+shift+2", -1}, {"alt+shift+2", -1}, {"alt+shift+2", -1}};
  for (const auto& step : steps) {
    // A repeat of the same combination within the interval is dropped on
    // purpose. The last press was taken before its switch showed, so the gap
    // only grows on a slow machine.
    if (last_keys == step.keys) std::this_thread::sleep_for(kRepeatInterval + 20ms);
    last_keys = step.keys;
    current = (current + order.size() + step.move) % order.size();
    const std::string reported = "current_id: " + std::to_string(order[current]);
    const auto reports_before = count_of(app.out(), reported);
    ASSERT_TRUE(app.xdotool({"key", step.keys})) << step.keys;
    ASSERT_TRUE(wait_until([&] { return active_position() == current; }, 10s)) << step.keys << "\n" << app.out();
    // The next press starts from the focus the registry holds: wait until
    // the change has reached the bus (the bar logs every bus event).
    ASSERT_TRUE(wait_until([&] { return count_of(app.out(), reported) > reports_before; })) << app.out();
  }

  ASSERT_TRUE(app.xdotool({"key", "alt+shift+c"}));
  auto status = app.process().wait(10s);
  ASSERT_TRUE(status) << "still running after the exit hotkey";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(app.out().find("Stopping observer bridge"), std::string::npos);
}

}  // namespace
}  // namespace tarvox::testing
