// Keeping the window whole on its screen, and its home apart from the
// shell's own moves.
#include "platform/ui/placement.hpp"

#include <gtest/gtest.h>

namespace tarvox::ui {

void PrintTo(const WindowPosition& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace {

// A 1280 x 800 screen, and a second one to its right.
constexpr ScreenRect kScreen{0, 0, 1280, 800};
constexpr ScreenRect kRight{1280, 0, 1920, 1080};

TEST(FitOnScreen, MovesTheWindowJustInside) {
  struct Case {
    WindowPosition wanted;
    int width, height;
    ScreenRect screen;
    WindowPosition placed;
  };
  const Case cases[] = {
      {{300, 240}, 95, 37, kScreen, {300, 240}},      // already whole
      {{5000, 3000}, 25, 37, kScreen, {1255, 763}},   // far outside: the bottom-right corner
      {{500, -20}, 25, 37, kScreen, {500, 0}},        // a sliver off the top
      {{-40, 300}, 95, 37, kScreen, {0, 300}},        // off the left
      {{1200, 700}, 270, 457, kScreen, {1010, 343}},  // a panel near the corner
      {{10, 10}, 2000, 900, kScreen, {0, 0}},         // larger than the screen: its top-left corner on it
      {{1300, 1050}, 95, 37, kRight, {1300, 1043}},   // on the second screen, by its own edges
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.wanted));
    EXPECT_EQ(fit_on_screen(c.wanted, c.width, c.height, c.screen), c.placed);
  }
}

TEST(Placement, TheShellsOwnMovesKeepTheHomeAndOthersMakeANewOne) {
  Placement placement({300, 700});
  // The panel opens: moved up to fit, the home stays.
  EXPECT_EQ(placement.place(270, 457, kScreen), (WindowPosition{300, 343}));
  EXPECT_EQ(placement.moved_to({300, 343}), (WindowPosition{300, 700}));
  // The user drags it: every place it passes is its home.
  EXPECT_EQ(placement.moved_to({250, 300}), (WindowPosition{250, 300}));
  EXPECT_EQ(placement.moved_to({200, 320}), (WindowPosition{200, 320}));
  // The panel closes where it was let go.
  EXPECT_EQ(placement.place(95, 37, kScreen), (WindowPosition{200, 320}));

  // Opened again near the bottom and closed: back where it was.
  Placement bottom({300, 700});
  bottom.place(270, 457, kScreen);
  EXPECT_EQ(bottom.place(95, 37, kScreen), (WindowPosition{300, 700}));
  EXPECT_EQ(bottom.home(), (WindowPosition{300, 700}));
}

}  // namespace
}  // namespace tarvox::ui
