// handled.hpp: what one pass of the engine handled, by where it came from;
// the loop draws input at once and holds back what came from elsewhere.
#pragma once

namespace tarvox::ui {

// Messages from input (the widgets, the window's own events, and whatever
// their handling led to at once), and messages from tasks and streams, which
// come from other threads.
struct Handled {
  bool input = false;
  bool background = false;
  explicit operator bool() const { return input || background; }
};

}  // namespace tarvox::ui
