// keyboard.cpp: key changes queued between the window's events and the frames.
#include "platform/ui/keyboard.hpp"

#include <utility>

namespace tarvox::ui {

void KeyboardState::key(int code, bool down, KeyModifiers modifiers) {
  if (!known(code) || down_[code] == down) return;
  down_[code] = down;
  // The change takes along, and clears, the text typed since the previous queued change, so typing
  // before this key reaches the widgets ahead of it.
  changes_.push_back({KeyChange{code, down, modifiers}, std::exchange(text_, {})});
}

void KeyboardState::repeat(int code, KeyModifiers modifiers) {
  if (!known(code)) return;
  // The release is dropped when down_ has the key up, so a repeat of a key not held queues just a
  // press.
  key(code, false, modifiers);
  key(code, true, modifiers);
}

void KeyboardState::text(std::string_view utf8) { text_.append(utf8); }

KeyFrame KeyboardState::next_frame() {
  // With no change waiting, the frame carries only the text typed since the last one, and that
  // text is cleared.
  if (changes_.empty()) return KeyFrame{std::nullopt, std::exchange(text_, {})};
  Queued next = std::move(changes_.front());
  changes_.pop_front();
  return KeyFrame{next.change, std::move(next.text_before)};
}

void feed(ImGuiIO& io, const KeyFrame& frame) {
  if (!frame.text.empty()) io.AddInputCharactersUTF8(frame.text.c_str());
  if (!frame.change) return;
  // The code is in range: key() queued only known codes.
  io.KeysDown[frame.change->code] = frame.change->down;
  io.KeyCtrl = frame.change->modifiers.ctrl;
  io.KeyShift = frame.change->modifiers.shift;
  io.KeyAlt = frame.change->modifiers.alt;
  io.KeySuper = frame.change->modifiers.super;
}

}  // namespace tarvox::ui
