// Keys typed faster than the bar draws, on the real program under Xvfb +
// openbox: every press and release reaches the panel's inputs in order, also
// quick taps of one key that SDL reads as the key's auto-repeat.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/running_app.hpp"
#include "support/screenshot.hpp"
#include "views/app.hpp"
#include "views/settings/panel.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// Where the panel's inputs are, from the panel's own layout with no tab.
PanelLayout layout() {
  ui::HeadlessFrame frame;
  TarvoxTabs state;
  state.settings.open = true;
  ui::Dispatch<Message> dispatch;
  frame.frame([&] { settings_panel(state, dispatch); });  // fonts ready
  return panel_layout(state);
}

class PanelKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.up()) << app_.out();
    const Geometry g = *app_.geometry();
    // A hand clicks the gear once it is drawn: a press that comes before the
    // first frame finds no widget under it (nothing was laid out yet).
    ASSERT_TRUE(wait_until([&] {
      const auto shot = Screenshot::take(session_);
      return shot && !(shot->at(g.x + 2, g.y + 2) == Rgb{0, 0, 0});
    })) << app_.out();
    origin_x_ = g.x;
    origin_y_ = g.y + static_cast<int>(kBarHeight);  // the panel starts below the bar
    ASSERT_TRUE(xdotool({"mousemove", "--sync", at(g.x + static_cast<int>(g.width) - 12), at(g.y + 17), "click", "1"}));
    ASSERT_TRUE(wait_until([&] { return app_.geometry()->height > kBarHeight; })) << app_.out();
  }

  static std::string at(int v) { return std::to_string(v); }
  bool xdotool(std::vector<std::string> args) const { return app_.xdotool(std::move(args)); }
  // Into an input near the end of its text (without --sync, which waits
  // for a motion that never comes when the pointer is there already).
  bool click_into(const Rect& input) const {
    return xdotool({"mousemove", at(origin_x_ + static_cast<int>(input.right()) - 3),
                    at(origin_y_ + static_cast<int>(input.y + input.height / 2)), "click", "1"});
  }
  // Waits until the configuration file holds `pattern`.
  bool saved(const std::string& pattern) const {
    return wait_until([&] {
      return std::regex_search(read_file(session_.data_home() / "tarvox_tabs" / "config.json"), std::regex(pattern));
    });
  }

  XSession session_;
  RunningApp app_{session_};
  PanelLayout layout_ = layout();
  int origin_x_ = 0;
  int origin_y_ = 0;
};

TEST_F(PanelKeys, KeysOneMillisecondApartAllReachTheInputs) {
  // Ten Right presses 1 ms apart: the caret moves ten places.
  ASSERT_TRUE(click_into(layout_.tabs_order));
  ASSERT_TRUE(xdotool({"type", "abcdefghijklmnop"}));
  ASSERT_TRUE(xdotool({"key", "--delay", "1", "Home", "Right", "Right", "Right", "Right", "Right", "Right", "Right",
                       "Right", "Right", "Right"}));
  ASSERT_TRUE(xdotool({"type", "Z"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_TRUE(saved("\"tabs_order\": \\[\\s*\"abcdefghijZklmnop\"\\s*\\]")) << app_.out();

  // End, then Return 1 ms later: the position is saved.
  ASSERT_TRUE(click_into(layout_.x));
  ASSERT_TRUE(xdotool({"type", "25"}));
  ASSERT_TRUE(xdotool({"key", "--delay", "1", "End", "Return"}));
  EXPECT_TRUE(saved("\"x\": 25\\b")) << app_.out();

  // Ctrl+A, then the new text, 1 ms apart: the text is replaced.
  ASSERT_TRUE(click_into(layout_.x));
  ASSERT_TRUE(xdotool({"key", "--delay", "1", "ctrl+a", "7", "7", "Return"}));
  EXPECT_TRUE(saved("\"x\": 77\\b")) << app_.out();
}

}  // namespace
}  // namespace tarvox::testing
