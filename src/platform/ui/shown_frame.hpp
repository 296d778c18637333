// shown_frame.hpp: what the window shows, as the draw data of the last frame
// presented, so that a frame that would look the same is not presented again
// (a second report of the same switch, a list equal to the one shown).
#pragma once

#include <imgui.h>

#include <cstddef>
#include <vector>

namespace tarvox::ui {

class ShownFrame {
 public:
  // True when `data` draws something else than the frame kept, or when none
  // is kept; `data` is then kept in its place.
  bool replace(const ImDrawData& data);

 private:
  std::vector<std::byte> shown_;
  std::vector<std::byte> next_;  // reused, so a frame allocates nothing once warm
  bool kept_ = false;
};

}  // namespace tarvox::ui
