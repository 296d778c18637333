// frame_pacer.hpp: when the shell draws. Input is drawn at once, with a frame
// more for ImGui to settle hover; what tasks and streams changed is drawn in
// one frame, held back until the display has been quiet for a moment but
// never longer than a cap. A bus message mostly follows a window switch the
// window manager is still busy with, and a frame drawn meanwhile takes the
// CPU that the window manager and the X server need to finish it.
#pragma once

#include <chrono>
#include <optional>

namespace tarvox::ui {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timing {
    Clock::duration quiet;  // the display's silence that ends a hold
    Clock::duration cap;    // the longest a held-back frame waits
  };
  static constexpr Timing kTiming{std::chrono::milliseconds(3), std::chrono::milliseconds(20)};
  // ImGui settles hover and tooltips a frame after an input.
  static constexpr int kFramesAfterInput = 2;

  explicit FramePacer(Timing timing = kTiming) : timing_(timing) {}

  // Input, or messages it caused: `frames` frames, the first at once.
  void input(int frames = kFramesAfterInput);
  // Messages from tasks and streams were handled at `now`: one frame, held back.
  void background(Clock::time_point now);
  // The display connection brought something at `now`: a held-back frame waits on.
  void display_busy(Clock::time_point now);

  bool due(Clock::time_point now) const;
  // True while the next frame is owed to input: it is shown whatever it looks like.
  bool for_input() const { return owed_ > 0; }
  // When a held-back frame falls due; none when none is held back.
  std::optional<Clock::time_point> deadline() const;
  // A frame was drawn: it showed everything handled before it.
  void drawn();

 private:
  Timing timing_;
  int owed_ = 0;
  std::optional<Clock::time_point> held_since_;
  Clock::time_point last_busy_{};
};

}  // namespace tarvox::ui
