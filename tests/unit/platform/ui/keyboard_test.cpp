// The keyboard bookkeeping between window events and frames: changes read in
// one pass still reach the frames one by one, with their own modifiers.
#include "platform/ui/keyboard.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvox::ui {

void PrintTo(const KeyFrame& f, std::ostream* out) {
  if (f.change)
    *out << "key " << f.change->code << (f.change->down ? " down" : " up") << (f.change->modifiers.ctrl ? " ctrl" : "");
  else
    *out << "no key";
  *out << " text \"" << f.text << "\"";
}

namespace {

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrl{.ctrl = true};

KeyFrame change(int code, bool down, KeyModifiers modifiers = kNone, std::string text = "") {
  return KeyFrame{KeyChange{code, down, modifiers}, std::move(text)};
}

// The frames drawn until nothing is queued.
std::vector<KeyFrame> frames(KeyboardState& keys) {
  std::vector<KeyFrame> out;
  while (keys.pending()) out.push_back(keys.next_frame());
  return out;
}

TEST(Keyboard, EveryChangeGetsAFrameOfItsOwnInOrderWithItsModifiers) {
  {
    // A tap of End and one of Return, read in one pass.
    KeyboardState keys;
    keys.key(10, true, kNone);
    keys.key(10, false, kNone);
    keys.key(20, true, kNone);
    keys.key(20, false, kNone);
    EXPECT_EQ(frames(keys), (std::vector{change(10, true), change(10, false), change(20, true), change(20, false)}));
    EXPECT_EQ(keys.next_frame(), KeyFrame{});  // then nothing more
  }
  {
    // Ctrl+A, then typing: the A keeps the Ctrl it was pressed with, though
    // Ctrl is up again before the first frame.
    KeyboardState keys;
    keys.key(224, true, kCtrl);
    keys.key(4, true, kCtrl);
    keys.key(4, false, kCtrl);
    keys.key(224, false, kNone);
    keys.key(34, true, kNone);
    keys.text("5");
    keys.key(34, false, kNone);
    keys.text("é");  // text with no key change after it (an input method)
    EXPECT_EQ(frames(keys), (std::vector{change(224, true, kCtrl), change(4, true, kCtrl), change(4, false, kCtrl),
                                         change(224, false), change(34, true), change(34, false, kNone, "5"),
                                         KeyFrame{std::nullopt, "é"}}));
  }
  {
    // A press of a held key and a release of a key that is up are no
    // changes, nor are codes out of range.
    KeyboardState keys;
    keys.key(7, true, kNone);
    keys.key(7, true, kNone);
    keys.key(8, false, kNone);
    keys.key(-1, true, kNone);
    keys.repeat(100000, kNone);
    EXPECT_EQ(frames(keys), std::vector{change(7, true)});
  }
  {
    // Three quick taps the window reported as one press repeated twice,
    // then one release: three presses reach the widgets.
    KeyboardState keys;
    keys.key(79, true, kNone);
    keys.repeat(79, kNone);
    keys.repeat(79, kNone);
    keys.key(79, false, kNone);
    EXPECT_EQ(frames(keys), (std::vector{change(79, true), change(79, false), change(79, true), change(79, false),
                                         change(79, true), change(79, false)}));
  }
}

TEST(Keyboard, FeedingAFrameSetsOnlyTheKeyThatChanged) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[3] = true;  // held from before
  feed(io, change(5, true, kCtrl, "ab"));
  EXPECT_TRUE(io.KeysDown[3]);
  EXPECT_TRUE(io.KeysDown[5]);
  EXPECT_TRUE(io.KeyCtrl);
  ASSERT_EQ(io.InputQueueCharacters.Size, 2);
  EXPECT_EQ(io.InputQueueCharacters[0], 'a');
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tarvox::ui
