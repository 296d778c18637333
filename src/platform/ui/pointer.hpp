// pointer.hpp: the pointer as the widgets see it, frame by frame: where it is,
// which buttons are held, every press and release in a frame of its own, and
// the left button handed to the window manager while it moves the window.
#pragma once

#include <imgui.h>

#include <array>
#include <deque>
#include <optional>

namespace tarvox::ui {

// Left, right, middle: the order of ImGui's MouseDown.
inline constexpr int kPointerButtons = 3;

// What one frame sees.
struct PointerFrame {
  std::optional<ImVec2> position;  // none while the pointer is outside the window
  std::array<bool, kPointerButtons> down{};

  bool operator==(const PointerFrame& other) const {
    const bool same_position = position.has_value() == other.position.has_value() &&
                               (!position || (position->x == other.position->x && position->y == other.position->y));
    return same_position && down == other.down;
  }
};

// A point on the screen, in root coordinates.
struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

class PointerState {
 public:
  // Pointer events in window coordinates, in the order they happened.
  void motion(ImVec2 at);
  void left_window();
  // `screen`: where the press happened on the screen, when known.
  void press(int button, ImVec2 at, std::optional<ScreenPoint> screen = std::nullopt);
  void release(int button, ImVec2 at);

  // The window manager is asked to move the window from the left press:
  // from now on it gets the pointer and the release, so the widgets see the
  // button held until end_move_if_released learns that it is up. `left_down`
  // is the left button as the server has it now, `pointer` where the pointer
  // is now. None, and no move, when the left button is not held any more
  // (by our events or the server's): a click is over before a move could
  // start, and a move started then would never end. Otherwise the point the
  // move goes from: the window manager moves the window by the pointer's
  // travel from it, so it is the left press's, which the pointer may be far
  // from by now; the pointer's own when the press gave none.
  std::optional<ScreenPoint> begin_move(bool left_down, ScreenPoint pointer);
  bool moving() const { return moving_; }
  // The left button as the server has it now, asked at each event during a
  // move. Up ends the move, and the widgets get the release at `at` (the
  // pointer in window coordinates, none when it is outside). True when the
  // move ended.
  bool end_move_if_released(bool left_down, std::optional<ImVec2> at);

  // The input of the next frame. Button changes are shown in order, one
  // frame each, so a press and its release within one pass still make a
  // click, and a release right before a new press still makes a release.
  PointerFrame next_frame();
  // Whether button changes are still waiting for their frames.
  bool pending() const { return !changes_.empty(); }
  bool held(int button) const;

 private:
  void changed();

  PointerFrame current_;
  std::deque<PointerFrame> changes_;
  std::optional<ScreenPoint> left_press_;
  bool moving_ = false;
};

}  // namespace tarvox::ui
