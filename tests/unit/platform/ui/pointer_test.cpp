// The pointer bookkeeping between window events and frames: clicks that fit
// in one pass, and the left button handed to the window manager for a move.
#include "platform/ui/pointer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvox::ui {

void PrintTo(const PointerFrame& f, std::ostream* out) {
  if (f.position)
    *out << "(" << f.position->x << "," << f.position->y << ")";
  else
    *out << "(outside)";
  *out << " down " << f.down[0] << f.down[1] << f.down[2];
}

namespace {

PointerFrame at(float x, float y, bool left = false, bool right = false) {
  return PointerFrame{ImVec2(x, y), {left, right, false}};
}

// The frames drawn until nothing is queued, plus the one after.
std::vector<PointerFrame> frames(PointerState& pointer) {
  std::vector<PointerFrame> out;
  do out.push_back(pointer.next_frame());
  while (pointer.pending());
  out.push_back(pointer.next_frame());
  return out;
}

TEST(Pointer, EveryButtonChangeGetsAFrameOfItsOwnInOrder) {
  {
    // A click with no time between press and release, as one pass reads it.
    PointerState pointer;
    pointer.motion(ImVec2(5, 5));
    pointer.press(0, ImVec2(10, 20));
    pointer.release(0, ImVec2(10, 20));
    EXPECT_EQ(frames(pointer), (std::vector{at(10, 20, true), at(10, 20), at(10, 20)}));
  }
  {
    // A quick drag: the press frame sees the pointer where it went down.
    PointerState pointer;
    pointer.press(0, ImVec2(10, 20));
    pointer.motion(ImVec2(40, 50));
    EXPECT_EQ(frames(pointer), (std::vector{at(10, 20, true), at(40, 50, true)}));
  }
  {
    // A second button, an unknown one, and a press of a held button.
    PointerState pointer;
    pointer.press(1, ImVec2(1, 2));
    pointer.press(1, ImVec2(1, 2));
    pointer.press(7, ImVec2(3, 4));
    pointer.release(7, ImVec2(3, 4));
    EXPECT_EQ(frames(pointer), (std::vector{at(1, 2, false, true), at(1, 2, false, true)}));
  }
  {
    PointerState pointer;
    pointer.motion(ImVec2(3, 3));
    pointer.left_window();
    EXPECT_EQ(pointer.next_frame(), PointerFrame{});
  }
}

TEST(Pointer, AMoveKeepsTheButtonHeldUntilTheServerSaysItIsUp) {
  PointerState pointer;
  pointer.press(0, ImVec2(30, 130));
  EXPECT_EQ(pointer.next_frame(), at(30, 130, true));  // the widget asks for the move here
  ASSERT_TRUE(pointer.begin_move(true, ScreenPoint{130, 230}));

  // The release told to the toolkit, and any event while the button is down,
  // change nothing the widgets see.
  pointer.release(0, ImVec2(30, 130));
  EXPECT_FALSE(pointer.end_move_if_released(true, ImVec2(30, 130)));
  EXPECT_TRUE(pointer.moving());
  EXPECT_FALSE(pointer.pending());
  EXPECT_EQ(pointer.next_frame(), at(30, 130, true));

  // Let go where the window went with the pointer.
  EXPECT_TRUE(pointer.end_move_if_released(false, ImVec2(31, 129)));
  EXPECT_FALSE(pointer.moving());
  EXPECT_EQ(frames(pointer), (std::vector{at(31, 129), at(31, 129)}));
  EXPECT_FALSE(pointer.end_move_if_released(false, ImVec2(0, 0)));  // once
}

TEST(Pointer, AMoveIsRefusedOnceTheReleaseIsInAndEndsAtTheNextPress) {
  {
    // A click: by the time the move is asked for, the release is known.
    PointerState pointer;
    pointer.press(0, ImVec2(10, 36));
    pointer.release(0, ImVec2(10, 36));
    pointer.next_frame();
    EXPECT_FALSE(pointer.begin_move(true, ScreenPoint{110, 136}));
    EXPECT_FALSE(pointer.moving());
    EXPECT_EQ(frames(pointer), (std::vector{at(10, 36), at(10, 36)}));
  }
  {
    // The server has the button up before its release reached us.
    PointerState pointer;
    pointer.press(0, ImVec2(10, 36));
    pointer.next_frame();
    EXPECT_FALSE(pointer.begin_move(false, ScreenPoint{110, 136}));
    EXPECT_FALSE(pointer.moving());
    pointer.release(0, ImVec2(10, 36));
    EXPECT_EQ(frames(pointer), (std::vector{at(10, 36), at(10, 36)}));
  }
  {
    // No event told us of the release before the next press: the widgets
    // see the release first, then the new press.
    PointerState pointer;
    pointer.press(0, ImVec2(10, 36));
    pointer.next_frame();
    ASSERT_TRUE(pointer.begin_move(true, ScreenPoint{110, 136}));
    pointer.press(0, ImVec2(120, 17));
    EXPECT_FALSE(pointer.moving());
    EXPECT_EQ(frames(pointer), (std::vector{at(120, 17), at(120, 17, true), at(120, 17, true)}));
  }
  {
    // Let go outside the window.
    PointerState pointer;
    pointer.press(0, ImVec2(10, 36));
    ASSERT_TRUE(pointer.begin_move(true, ScreenPoint{110, 136}));
    EXPECT_TRUE(pointer.end_move_if_released(false, std::nullopt));
    EXPECT_EQ(frames(pointer), (std::vector{at(10, 36, true), PointerFrame{}, PointerFrame{}}));
  }
}

TEST(Pointer, AMoveGoesFromTheLeftPressNotFromWhereThePointerHasGotTo) {
  struct Case {
    const char* what;
    std::optional<ScreenPoint> left_press;
    std::optional<ScreenPoint> right_press;  // after the left one
    ScreenPoint pointer_now;
    ScreenPoint from;
  };
  const Case cases[] = {
      {"the pointer moved on before the move was asked for", ScreenPoint{110, 136}, {}, {160, 186}, {110, 136}},
      {"another button's press does not move the origin",
       ScreenPoint{110, 136},
       ScreenPoint{300, 300},
       {160, 186},
       {110, 136}},
      {"a press without a screen point", std::nullopt, {}, {160, 186}, {160, 186}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerState pointer;
    pointer.press(0, ImVec2(10, 36), c.left_press);
    if (c.right_press) pointer.press(1, ImVec2(10, 36), c.right_press);
    pointer.motion(ImVec2(60, 86));
    EXPECT_EQ(pointer.begin_move(true, c.pointer_now), c.from);
  }

  // Each left press is the origin of the move it starts.
  PointerState pointer;
  pointer.press(0, ImVec2(10, 36), ScreenPoint{110, 136});
  ASSERT_TRUE(pointer.begin_move(true, ScreenPoint{110, 136}));
  ASSERT_TRUE(pointer.end_move_if_released(false, ImVec2(40, 40)));
  pointer.press(0, ImVec2(20, 30), ScreenPoint{420, 330});
  EXPECT_EQ(pointer.begin_move(true, ScreenPoint{500, 400}), (ScreenPoint{420, 330}));
}

}  // namespace
}  // namespace tarvox::ui
