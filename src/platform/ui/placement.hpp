// placement.hpp: where the window goes on its screen: where it was put (by
// its settings or by the user's last move), moved just enough for the whole
// window to be on the screen at the size it has now.
#pragma once

namespace tarvox::ui {

// Pixels, on the root window.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// The top-left corner nearest to `wanted` at which a window of `width` x
// `height` lies wholly on `screen`; a window larger than the screen keeps
// its top-left corner on it.
WindowPosition fit_on_screen(WindowPosition wanted, int width, int height, const ScreenRect& screen);

// The window's home (where it was put) and where the shell last put it.
// Moves of the shell's own are not the user's: the window goes back home
// once it fits there again, and its home is what it reports as its place.
class Placement {
 public:
  explicit Placement(WindowPosition home) : home_(home), placed_(home) {}

  // Where the window goes for this size on this screen.
  WindowPosition place(int width, int height, const ScreenRect& screen);
  // The window was found at `at`. Where place() put it: a move of the
  // shell's own, home stays. Anywhere else (the user dragged it, the window
  // manager put it there): that is its new home. Gives back home.
  WindowPosition moved_to(WindowPosition at);
  WindowPosition home() const { return home_; }

 private:
  WindowPosition home_;
  WindowPosition placed_;
};

}  // namespace tarvox::ui
