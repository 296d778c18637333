// Dragging the window as a hand does, on the real program under Xvfb +
// openbox: the panel's handle (held, moved in steps, let go), a click on the
// bar's strip that must not start a move, a window manager that takes the
// move late, and the pixels the window shows with the panel closed and open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/image.hpp"
#include "support/files.hpp"
#include "support/running_app.hpp"
#include "support/screenshot.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// Where things are in the window (logical pixels are pixels here).
constexpr int kClosedHeight = 37;
constexpr int kOpenHeight = 457;  // no named tab: 420 of panel below the bar
constexpr int kStripY = 36;       // the bar's ground below the row of tabs
// The middle of the "⋮⋮ Arrastrar" handle: 8 in from the panel's left edge,
// 86 down from its top, about 76 x 18.
constexpr int kHandleX = 30;
constexpr int kHandleY = static_cast<int>(kBarHeight) + 86 + 9;

std::string at(int v) { return std::to_string(v); }

class Drag : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.emplace(session_.start_client(TT_GAME_CLIENT, {"--title", "Ana"}));
    app_.emplace(session_,
                 std::map<std::string, std::optional<std::string>>{{"TARVOX_TABS_LOG", "info,tarvox_tabs::ui=debug"}});
    ASSERT_TRUE(app_->up() && wait_until([&] {
                  auto g = geometry();
                  return g && g->width == 60 && g->height == kClosedHeight;  // one tab and the gear: 59.5
                }))
        << app_->out() << app_->process().stderr_text();
  }

  std::optional<Geometry> geometry() const { return app_->geometry(); }
  bool has_height(std::uint32_t h, std::chrono::milliseconds limit = 10s) const {
    return wait_until(
        [&] {
          auto g = geometry();
          return g && g->height == h;
        },
        limit);
  }
  bool xdotool(std::vector<std::string> args) const { return app_->xdotool(std::move(args)); }
  // A click with no time between press and release, as a tap on a touchpad.
  bool click(int x, int y) const { return xdotool({"mousemove", "--sync", at(x), at(y), "click", "1"}); }
  bool press(int x, int y) const { return xdotool({"mousemove", "--sync", at(x), at(y), "mousedown", "1"}); }
  bool pointer_to(int x, int y) const { return xdotool({"mousemove", "--sync", at(x), at(y)}); }
  bool release() const { return xdotool({"mouseup", "1"}); }

  bool open_panel() {
    const Geometry g = *geometry();
    return click(g.x + static_cast<int>(g.width) - 12, g.y + 17) && has_height(kOpenHeight);
  }
  // The position the configuration file holds, as its text ("null" when unset).
  std::pair<std::string, std::string> saved_position() const {
    const std::string text = read_file(session_.data_home() / "tarvox_tabs" / "config.json");
    std::smatch x, y;
    const bool found = std::regex_search(text, x, std::regex("\"x\": (-?[0-9]+|null)")) &&
                       std::regex_search(text, y, std::regex("\"y\": (-?[0-9]+|null)"));
    return found ? std::pair(x[1].str(), y[1].str()) : std::pair(std::string("?"), std::string("?"));
  }
  // Waits until the window has followed the pointer, now at (x, y), from the
  // press at (px, py), moving it on between there and one pixel to the right
  // meanwhile: the window manager takes the move a moment after the press,
  // and the window only moves at a motion after that. `x` is left where the
  // pointer is.
  bool window_follows(int px, int py, int& x, int y, const Geometry& start) const {
    const int base = x;
    return wait_until(
        [&] {
          const bool followed = wait_until(
              [&] {
                auto g = geometry();
                return g && g->x == start.x + (x - px) && g->y == start.y + (y - py);
              },
              200ms);
          if (followed) return true;
          x = x == base ? base + 1 : base;
          pointer_to(x, y);
          return false;
        },
        15s);
  }
  bool logged(const std::string& line) const { return app_->logged(line); }
  // The pixels of the panel's X and Y inputs (8 in from its left edge, 64
  // below its top, 124 x 20), from a screenshot; empty when none was taken.
  std::vector<Rgb> position_texts() const {
    const auto shot = Screenshot::take(session_);
    if (!shot) return {};
    const Geometry g = *geometry();
    std::vector<Rgb> out;
    const int top = g.y + static_cast<int>(kBarHeight) + 64;
    for (int y = top; y < top + 20; ++y)
      for (int x = g.x + 8; x < g.x + 8 + 124; ++x) out.push_back(shot->at(x, y));
    return out;
  }

  XSession session_;
  std::optional<FakeClient> client_;
  std::optional<RunningApp> app_;
};

TEST_F(Drag, TheHandleHeldKeepsThePanelOpenAndItsReleaseSavesWhereTheWindowWasLetGo) {
  ASSERT_TRUE(open_panel()) << app_->out();
  const Geometry start = *geometry();
  ASSERT_EQ(saved_position(), std::pair(std::string("null"), std::string("null")));

  const int px = start.x + kHandleX, py = start.y + kHandleY;
  ASSERT_TRUE(press(px, py));
  ASSERT_TRUE(logged("Window move asked for"));
  for (int step = 1; step <= 6; ++step) {
    ASSERT_TRUE(pointer_to(px + 20 * step, py + 15 * step));
    // Held: the panel stays open and nothing is saved.
    EXPECT_EQ(geometry()->height, static_cast<std::uint32_t>(kOpenHeight)) << "step " << step;
  }
  int x = px + 120;
  ASSERT_TRUE(window_follows(px, py, x, py + 90, start)) << geometry()->x << "," << geometry()->y;
  EXPECT_EQ(geometry()->height, static_cast<std::uint32_t>(kOpenHeight));
  EXPECT_EQ(saved_position(), std::pair(std::string("null"), std::string("null")));

  // The X and Y texts follow the window while the handle is held: the
  // shell hears of each move, and the inputs show other numbers.
  const Geometry held = *geometry();
  EXPECT_TRUE(logged("Window moved to " + at(held.x) + ", " + at(held.y))) << app_->out();
  const std::vector<Rgb> texts_before = position_texts();
  x += 40;
  ASSERT_TRUE(window_follows(px, py, x, py + 90, start)) << geometry()->x << "," << geometry()->y;
  EXPECT_TRUE(logged("Window moved to " + at(geometry()->x) + ", " + at(geometry()->y))) << app_->out();
  EXPECT_TRUE(wait_until([&] { return position_texts() != texts_before; }));

  // Let go: the panel closes and the file holds where the window is.
  ASSERT_TRUE(release());
  ASSERT_TRUE(has_height(kClosedHeight)) << app_->out();
  const Geometry end = *geometry();
  EXPECT_EQ(end.x, start.x + (x - px));
  EXPECT_EQ(end.y, start.y + 90);
  EXPECT_EQ(saved_position(), std::pair(at(end.x), at(end.y)));

  // The first click on the gear afterwards opens the panel again.
  ASSERT_TRUE(click(end.x + static_cast<int>(end.width) - 12, end.y + 17));
  EXPECT_TRUE(has_height(kOpenHeight)) << app_->out();
  EXPECT_EQ(geometry()->x, end.x);
}

TEST_F(Drag, AClickOnTheBarsStripDoesNotLeaveTheWindowOnThePointer) {
  const Geometry start = *geometry();
  const int sx = start.x + 10, sy = start.y + kStripY;
  ASSERT_TRUE(click(sx, sy));
  // Mostly the release is in before the program asks for a move, and none is
  // started; when the program is quicker, the move ends at once.
  ASSERT_TRUE(wait_until([&] {
    const std::string out = app_->out();
    return out.find("Window move not started") != std::string::npos ||
           out.find("Window move ended") != std::string::npos;
  })) << app_->out();
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(pointer_to(sx + 15 * step, sy + 10 * step));

  // Back over the gear, a click opens the panel: had a move been started,
  // the window would have followed the pointer and the click ended the move.
  ASSERT_TRUE(click(start.x + static_cast<int>(start.width) - 12, start.y + 17));
  ASSERT_TRUE(has_height(kOpenHeight)) << app_->out();
  EXPECT_EQ(geometry()->x, start.x);
  EXPECT_EQ(geometry()->y, start.y);

  // Held and moved, the strip still moves the window (and saves nothing).
  ASSERT_TRUE(press(sx, sy));
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(pointer_to(sx + 15 * step, sy + 10 * step));
  int x = sx + 60;
  EXPECT_TRUE(window_follows(sx, sy, x, sy + 40, start)) << geometry()->x << "," << geometry()->y;
  ASSERT_TRUE(release());
  EXPECT_EQ(geometry()->height, static_cast<std::uint32_t>(kOpenHeight));
  EXPECT_EQ(saved_position(), std::pair(std::string("null"), std::string("null")));
}

TEST_F(Drag, AWindowManagerThatTakesTheMoveLateStillMovesFromThePressAndTheReleaseSaves) {
  ASSERT_TRUE(open_panel()) << app_->out();
  const Geometry start = *geometry();
  const int px = start.x + kHandleX, py = start.y + kHandleY;

  // The window manager answers the press (focus, then the press goes on to
  // the window) and then stops answering before the move request arrives.
  // With the game window active, the bar's activation tells that the window
  // manager has handed the press on: it sends that before it focuses.
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(client_->window())}));
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == client_->window(); }));
  app_->process().signal(SIGSTOP);
  ASSERT_TRUE(press(px, py));
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == app_->window(); }));
  session_.window_manager().signal(SIGSTOP);
  app_->process().signal(SIGCONT);
  ASSERT_TRUE(logged("Window move asked for from " + at(px) + ", " + at(py)));

  // The pointer travels while nobody moves the window.
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(pointer_to(px + 20 * step, py + 10 * step));
  EXPECT_EQ(geometry()->x, start.x);
  EXPECT_EQ(geometry()->height, static_cast<std::uint32_t>(kOpenHeight));

  // Now the window manager takes the move: from the press, so the window
  // catches up with the pointer at the next motion.
  session_.window_manager().signal(SIGCONT);
  int qx = px + 80;
  ASSERT_TRUE(window_follows(px, py, qx, py + 40, start)) << geometry()->x << "," << geometry()->y;
  EXPECT_EQ(geometry()->height, static_cast<std::uint32_t>(kOpenHeight));

  ASSERT_TRUE(release());
  ASSERT_TRUE(has_height(kClosedHeight)) << app_->out();
  const Geometry end = *geometry();
  EXPECT_EQ(end.x, start.x + (qx - px));
  EXPECT_EQ(saved_position(), std::pair(at(end.x), at(end.y)));
}

// A pixel of the renderer's clear colour (black) inside the window means
// part of it was never painted; the class pictures and texts have none.
class Pixels : public Drag {
 protected:
  int unpainted() const {
    const auto path = session_.dir() / "screen.png";
    if (!session_.screenshot(path)) return -1;
    const std::string bytes = read_file(path);
    auto image = ui::decode_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) return -1;
    const Geometry g = *geometry();
    int count = 0;
    for (int y = g.y; y < g.y + static_cast<int>(g.height); ++y)
      for (int x = g.x; x < g.x + static_cast<int>(g.width); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
        if (image->pixels[i] == 0 && image->pixels[i + 1] == 0 && image->pixels[i + 2] == 0) ++count;
      }
    return count;
  }
  // Drawing lags the resize by a frame: look until the window is all painted.
  bool painted() const {
    int last = -1;
    const bool ok = wait_until([&] { return (last = unpainted()) == 0; }, 10s);
    if (!ok) ADD_FAILURE() << last << " unpainted pixels";
    return ok;
  }
};

TEST_F(Pixels, NoPixelOfTheWindowIsLeftUnpaintedWithThePanelClosedOrOpen) {
  ASSERT_TRUE(pointer_to(1000, 700));  // no hover
  EXPECT_TRUE(painted());              // 59.5 wide: a window of 60
  ASSERT_TRUE(open_panel());
  ASSERT_TRUE(pointer_to(1000, 700));
  EXPECT_TRUE(painted());  // 270 x 457, taller than the panel's content
}

}  // namespace
}  // namespace tarvox::testing
