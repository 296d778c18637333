// pointer.cpp: pointer bookkeeping between the window's events and the frames.
#include "platform/ui/pointer.hpp"

namespace tarvox::ui {
namespace {

bool valid(int button) { return button >= 0 && button < kPointerButtons; }

}  // namespace

void PointerState::motion(ImVec2 at) { current_.position = at; }

void PointerState::left_window() { current_.position.reset(); }

void PointerState::press(int button, ImVec2 at, std::optional<ScreenPoint> screen) {
  if (button == 0 && screen) left_press_ = screen;
  if (!valid(button)) return;
  // A new press means the one the window manager had is over, whether or
  // not we heard of it: the widgets see that release first.
  if (moving_ && button == 0) end_move_if_released(false, at);
  current_.position = at;
  if (current_.down[button]) return;
  current_.down[button] = true;
  changed();
}

void PointerState::release(int button, ImVec2 at) {
  if (!valid(button)) return;
  // During a move the window manager owns the release; a release that still
  // reaches the window is ours (told to the toolkit) or came before the
  // window manager took over, and the button state asked at this event
  // decides the move's end.
  if (moving_ && button == 0) return;
  current_.position = at;
  if (!current_.down[button]) return;
  current_.down[button] = false;
  changed();
}

std::optional<ScreenPoint> PointerState::begin_move(bool left_down, ScreenPoint pointer) {
  if (!left_down || !current_.down[0]) return std::nullopt;
  moving_ = true;
  return left_press_.value_or(pointer);
}

bool PointerState::end_move_if_released(bool left_down, std::optional<ImVec2> at) {
  if (!moving_ || left_down) return false;
  moving_ = false;
  current_.position = at;
  current_.down[0] = false;
  changed();
  return true;
}

PointerFrame PointerState::next_frame() {
  if (changes_.empty()) return current_;
  PointerFrame frame = changes_.front();
  changes_.pop_front();
  return frame;
}

bool PointerState::held(int button) const { return valid(button) && current_.down[button]; }

void PointerState::changed() { changes_.push_back(current_); }

}  // namespace tarvox::ui
