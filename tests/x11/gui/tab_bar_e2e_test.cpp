// The tab bar as a user sees it: the real program under Xvfb + openbox with
// fake game clients; sizes, focus, colours and moves read back from the X
// server and from screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/running_app.hpp"
#include "support/screenshot.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

class TabBarEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* title : {"Tarvox - Amy (Server)", "Tarvox - Cid (Server)", "Tarvox - loading the world"})
      clients_.push_back(session_.start_client(TT_GAME_CLIENT, {"--title", title}));
    app_.emplace(session_);
    ASSERT_TRUE(app_->up()) << app_->out() << app_->process().stderr_text();
  }

  std::optional<Geometry> geometry() const { return app_->geometry(); }
  bool has_size(std::uint32_t w, std::uint32_t h) const {
    return wait_until([&] {
      auto g = geometry();
      return g && g->width == w && g->height == h;
    });
  }
  // The client shown by the tab at `index`: tabs are ordered by process id
  // (no configured order).
  FakeClient& client_of_tab(std::size_t index) {
    std::vector<FakeClient*> order;
    for (auto& c : clients_) order.push_back(&c);
    std::ranges::sort(order, {}, [](FakeClient* c) { return c->pid(); });
    return *order.at(index);
  }
  bool xdotool(std::vector<std::string> args) const { return app_->xdotool(std::move(args)); }
  bool click(int x, int y) const { return app_->click(x, y); }
  bool pointer_to(int x, int y) const { return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); }
  bool app_logged(const std::string& line) const { return app_->logged(line); }

  XSession session_;
  std::vector<FakeClient> clients_;
  std::optional<RunningApp> app_;
};

TEST_F(TabBarEndToEnd, FollowsTheClientsAndSwitchesOnAClick) {
  ASSERT_TRUE(has_size(130, 37)) << app_->out();
  const Geometry g = *geometry();
  const int x = g.x, y = g.y;

  // A click on the second tab makes its client active.
  FakeClient& second = client_of_tab(1);
  ASSERT_TRUE(click(x + 35 + 17, y + 17));
  EXPECT_TRUE(wait_until([&] { return session_.active_window() == second.window(); }));

  // When the focus change comes back, the amber border is on that tab.
  ASSERT_TRUE(pointer_to(x + 300, y + 300));  // no hover colour
  std::optional<Screenshot> shot;
  const bool painted = wait_until(
      [&] {
        shot = Screenshot::take(session_);
        return shot && shot->at(x + 35, y + 17) == kAmber && shot->at(x + 35 + 2, y + 2) == kActiveGround;
      },
      10s);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(painted) << shot->at(x + 35, y + 17) << " / " << shot->at(x + 35 + 2, y + 2);
  EXPECT_EQ(shot->at(x + 2, y + 2), kInactiveGround);
  EXPECT_NE(shot->at(x, y + 17), kAmber);
  EXPECT_EQ(shot->at(x + 17, y + 36), kInactiveGround);  // the bar's ground below the row

  // A client that goes away takes its tab with it.
  ASSERT_TRUE(client_of_tab(0).quit());
  EXPECT_TRUE(has_size(95, 37));
}

TEST_F(TabBarEndToEnd, TooltipFollowsTheTitleAndTheBarDragsTheWindow) {
  ASSERT_TRUE(has_size(130, 37)) << app_->out();
  Geometry g = *geometry();

  // The tooltip of the third tab shows the whole title while no name is known...
  FakeClient& loading = client_of_tab(2);
  const int tab_x = g.x + 70;
  const int row = g.y + 37 - 5 - 9;  // inside the tooltip box, which sits within the window
  auto tooltip_width = [&]() -> int {
    if (!pointer_to(tab_x + 17, g.y + 17)) return -1;
    std::optional<std::pair<int, int>> span;
    wait_until([&] {
      auto shot = Screenshot::take(session_);
      span = shot ? shot->span(row, g.x, g.x + 130, kTooltipGround) : std::nullopt;
      return span.has_value();
    });
    pointer_to(g.x + 300, g.y + 300);
    return span ? span->second - span->first + 1 : 0;
  };
  const int before = tooltip_width();
  EXPECT_GT(before, 60);

  // ...and only the character's name once the title names one.
  ASSERT_TRUE(loading.set_title("Tarvox - Bob (Server)"));
  ASSERT_TRUE(app_logged("Updated instance " + std::to_string(loading.pid()) + " with new title"));
  const int after = tooltip_width();
  EXPECT_GT(after, 10);
  EXPECT_LT(after, 40) << "before " << before;

  // A press on the bar's background below the tabs starts a move.
  // The window manager takes over from the press; how much of the pointer's
  // first step it sees depends on timing, so only the direction is checked.
  const int sx = g.x + 10, sy = g.y + 36;
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(sx), std::to_string(sy), "mousedown", "1"}));
  for (int step = 1; step <= 6; ++step)
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(sx + 20 * step), std::to_string(sy + 15 * step)}));
  const bool moved = wait_until([&] {
    auto now = geometry();
    return now && now->x > g.x + 20 && now->y > g.y + 15;
  });
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  const Geometry after_drag = *geometry();
  EXPECT_TRUE(moved) << after_drag.x << "," << after_drag.y;
  EXPECT_LE(after_drag.x, g.x + 120);
  EXPECT_LE(after_drag.y, g.y + 90);
  EXPECT_EQ(after_drag.width, 130u);
}

TEST_F(TabBarEndToEnd, TheTooltipFollowsThePointerFromTabToTabWithinTheWindow) {
  ASSERT_TRUE(has_size(130, 37)) << app_->out();
  const Geometry g = *geometry();
  const int row = g.y + 37 - 5 - 9;  // inside the tooltip box, which sits within the window
  auto tooltip_left = [&](int tab) -> std::optional<int> {
    std::optional<std::pair<int, int>> span;
    wait_until([&] {
      auto shot = Screenshot::take(session_);
      span = shot ? shot->span(row, g.x, g.x + 130, kTooltipGround) : std::nullopt;
      // Centred below its tab, as far as the window lets it.
      return span && std::abs((span->first + span->second) / 2 - (g.x + 35 * tab + 17)) < 20;
    });
    return span ? std::optional(span->first) : std::nullopt;
  };
  // The first two tabs show short names, so their tooltips sit below them.
  ASSERT_TRUE(pointer_to(g.x + 300, g.y + 300));
  ASSERT_TRUE(pointer_to(g.x + 17, g.y + 17));  // enters over the first tab
  const auto first = tooltip_left(0);
  ASSERT_TRUE(pointer_to(g.x + 35 + 17, g.y + 17));  // moves on without leaving
  const auto second = tooltip_left(1);
  ASSERT_TRUE(first && second);
  EXPECT_GT(*second, *first + 20);
}

}  // namespace
}  // namespace tarvox::testing
