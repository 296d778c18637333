// placement.cpp: keeping the window on its screen.
#include "platform/ui/placement.hpp"

#include <algorithm>

namespace tarvox::ui {

WindowPosition fit_on_screen(WindowPosition wanted, int width, int height, const ScreenRect& screen) {
  // The right and bottom edges first, so that the top-left one wins.
  const auto fit = [](int at, int length, int start, int room) {
    return std::max(std::min(at, start + room - length), start);
  };
  return {fit(wanted.x, width, screen.x, screen.width), fit(wanted.y, height, screen.y, screen.height)};
}

WindowPosition Placement::place(int width, int height, const ScreenRect& screen) {
  placed_ = fit_on_screen(home_, width, height, screen);
  return placed_;
}

WindowPosition Placement::moved_to(WindowPosition at) {
  if (at != placed_) home_ = placed_ = at;
  return home_;
}

}  // namespace tarvox::ui
